// The running application and the cheap, reference-counted handle to it.
#pragma once
#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "framework/application_manifest.hpp"
#include "framework/component.hpp"
#include "framework/error.hpp"
#include "framework/window.hpp"

namespace framework {

struct ApplicationState;  // the framework's own; see application_state.hpp
class Application;

class ApplicationHandle {
 public:
  explicit ApplicationHandle(std::shared_ptr<ApplicationState> state) : state_(std::move(state)) {}

  // Copies share the application; the last copy released frees nothing the
  // framework still owns (windows live until the event loop ends).
  ApplicationHandle clone_application_handle() const { return *this; }

  const ApplicationManifest& manifest() const;
  // The process's command-line arguments as recorded at start, program path first.
  const std::vector<std::string>& command_line() const;
  // The random key pages must present on the command channel.
  const std::array<unsigned char, 16>& channel_key() const;

  // Components, in registration order. Lookup by type finds the registered instance.
  const std::vector<std::unique_ptr<Component>>& components() const;
  Component* find_component(std::string_view registry_name) const;
  template <class C>
  C& component() const {
    for (auto& c : components())
      if (auto* found = dynamic_cast<C*>(c.get())) return *found;
    missing_component(typeid(C).name());
  }

  // Event-loop thread only.
  Window* find_window_by_label(std::string_view label) const;
  std::expected<Window*, FrameworkError> create_described_window(class WindowDescription description) const;

  // Runs `call` on the event-loop thread; fails once the event loop has ended (the
  // call is then released unrun).
  std::expected<void, FrameworkError> post_to_ui_thread(std::function<void()> call) const;

  // Runs `task` detached on the background runtime (worker threads, made on first use).
  void spawn_background_task(std::function<void()> task) const;

  // The framework's pre-exit clean-up (each component's before_exit, then buffered
  // output); safe from any thread, returns when done.
  void clean_up_before_exit() const;
  // After a clean-up whose exit did not happen: each component's exit_called_off, so
  // the application goes on as it was. Safe from any thread.
  void call_off_exit() const;
  // Ends the process at once with `code`: no event-loop exit step, no exit handlers.
  [[noreturn]] void end_process(int code) const;
  // Ends the application and starts the same executable again with the same arguments.
  [[noreturn]] void restart_application() const;

  ApplicationState& state() const { return *state_; }

 private:
  [[noreturn]] static void missing_component(const char* type_name);
  std::shared_ptr<ApplicationState> state_;
};

// What prepare_shell-like hooks are: run once on the event-loop thread when it is ready.
using SetupHook = std::function<std::expected<void, FrameworkError>(const ApplicationHandle&)>;

class ShellBuilder {
 public:
  // Appends a component; start-up steps run in the order of these calls.
  void add_component(std::unique_ptr<Component> component);
  void set_setup_hook(SetupHook hook);

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // The fresh random key of the page-to-native command channel.
  const std::array<unsigned char, 16>& channel_key() const { return channel_key_; }

 private:
  friend ShellBuilder new_shell_builder();
  friend std::expected<Application, FrameworkError> build_application(ShellBuilder, ApplicationManifest);
  ShellBuilder() = default;
  std::vector<std::unique_ptr<Component>> components_;
  // The default hook does nothing.
  SetupHook setup_hook_ = [](const ApplicationHandle&) -> std::expected<void, FrameworkError> { return {}; };
  std::array<unsigned char, 16> channel_key_{};
};

// A builder with the framework's defaults and a fresh 16-byte channel key drawn from
// the system's random source.
ShellBuilder new_shell_builder();

class Application {
 public:
  const ApplicationHandle& handle() const { return handle_; }

 private:
  friend std::expected<Application, FrameworkError> build_application(ShellBuilder, ApplicationManifest);
  explicit Application(ApplicationHandle handle) : handle_(std::move(handle)) {}
  ApplicationHandle handle_;
};

// Records the process's arguments at start (what command_line() and restarts use).
void record_command_line(int argc, char** argv);

// Makes the application state, runs each component's start_before_event_loop in
// registration order, makes the event loop (on the calling thread, which must be the
// main thread) and the built-ins, then runs each component's start-up step in
// registration order. A failing step gives an error whose debug text names it.
std::expected<Application, FrameworkError> build_application(ShellBuilder builder, ApplicationManifest manifest);

// Runs the event loop on the calling thread; runs the setup hook once when the loop
// is ready. Never returns: when the loop ends (its last window has gone), each
// component's event_loop_ending runs and the process ends with exit code 0.
[[noreturn]] void enter_event_loop(Application application);

}  // namespace framework
