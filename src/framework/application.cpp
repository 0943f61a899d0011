/*
 * Builds and runs the application. The builder's components, setup hook and channel key move into
 * one shared ApplicationState that every ApplicationHandle points at. build_application runs the
 * components' before-event-loop step, makes the backend, then runs their start step.
 * enter_event_loop runs the backend's loop, calls the setup hook from inside it, and ends the
 * process once the loop returns. Windows made through the handle are created on the event-loop
 * thread, stored in the state, shown to each component, then finished by the backend.
 */
#include "framework/application.hpp"

#include <cstdio>
#include <mutex>

#include "framework/application_state.hpp"
#include "framework/background_runtime.hpp"
#include "framework/failure_report.hpp"
#include "framework/system_process.hpp"

namespace framework {
namespace {

// The arguments live in a heap vector that is never freed, so it outlives static destruction.
// record_command_line fills it before build_application copies it.
std::vector<std::string>& recorded_command_line() {
  static std::vector<std::string>* const arguments = new std::vector<std::string>;
  return *arguments;
}

// When the system cannot supply random bytes the process aborts, so no builder is handed a key
// that was not drawn.
std::array<unsigned char, 16> draw_channel_key() {
  std::array<unsigned char, 16> key{};
  if (auto drawn = system::fill_random_bytes(key); !drawn)
    abort_with_message("unable to draw the command channel key", drawn.error().display_text());
  return key;
}

}  // namespace

// Erasing by address frees the window. The result tells the backend whether any window remains.
bool ApplicationState::forget_window(const Window& window) {
  std::erase_if(windows, [&](const std::unique_ptr<Window>& w) { return w.get() == &window; });
  return !windows.empty();
}

std::expected<void, FrameworkError> start_registered_components(const ApplicationHandle& app, StartStep step) {
  const auto& settings = app.manifest().configuration.component_settings;
  for (const auto& component : app.components()) {
    const std::string name(component->registry_name());
    const auto entry = settings.find(name);
    // Before the event loop a component gets only the handle. At the start step it also gets its
    // entry from component_settings under its registry name, or null when none is configured.
    auto started = step == StartStep::before_event_loop
                       ? component->start_before_event_loop(app)
                       : component->start(app, entry == settings.end() ? nullptr : &entry->second);
    // The first failure stops the loop, so later components are not started, and the error names
    // the failing component.
    if (!started)
      return std::unexpected(
          FrameworkError(FrameworkError::Kind::component_setup,
                         "failed to set up component `" + name + "`: " + started.error().display_text()));
  }
  return {};
}

void notify_event_loop_ending(const ApplicationHandle& app) {
  for (const auto& component : app.components()) component->event_loop_ending(app);
}

const ApplicationManifest& ApplicationHandle::manifest() const { return state_->manifest; }
const std::vector<std::string>& ApplicationHandle::command_line() const { return state_->command_line; }
const std::array<unsigned char, 16>& ApplicationHandle::channel_key() const { return state_->channel_key; }
const std::vector<std::unique_ptr<Component>>& ApplicationHandle::components() const { return state_->components; }

// Searches in registration order, and the first equal name wins; null when none matches.
Component* ApplicationHandle::find_component(std::string_view registry_name) const {
  for (const auto& component : state_->components)
    if (component->registry_name() == registry_name) return component.get();
  return nullptr;
}

Window* ApplicationHandle::find_window_by_label(std::string_view label) const {
  for (const auto& window : state_->windows)
    if (window->label() == label) return window.get();
  return nullptr;
}

std::expected<Window*, FrameworkError> ApplicationHandle::create_described_window(WindowDescription description) const {
  // The thread check comes first because the windows list is touched on the event-loop thread
  // only.
  if (!state_->backend->on_event_loop_thread())
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::window_creation, "windows are created on the event-loop thread only"));
  // A duplicate label is refused before the backend is asked, so each label names one window.
  if (find_window_by_label(description.label()))
    return std::unexpected(FrameworkError(FrameworkError::Kind::window_creation,
                                          "a window labelled `" + description.label() + "` already exists"));
  auto created = state_->backend->create_window(*this, std::move(description));
  if (!created) return std::unexpected(created.error());
  // The raw pointer is taken before the unique_ptr moves into the list, which owns the window from
  // here on. Vector growth moves only the unique_ptr, so the pointer stays valid.
  Window* window = created->get();
  state_->windows.push_back(std::move(*created));
  // Components see the window before finish_window_creation, so changes they make to its place,
  // size or state are how it first appears.
  for (const auto& component : state_->components) component->window_created(*window);
  state_->backend->finish_window_creation(*window);
  return window;
}

std::expected<void, FrameworkError> ApplicationHandle::post_to_ui_thread(std::function<void()> call) const {
  // post fails once the loop has ended, and the call is then dropped unrun.
  if (!state_->backend->post(std::move(call)))
    return std::unexpected(FrameworkError(FrameworkError::Kind::event_loop, "the event loop has ended"));
  return {};
}

void ApplicationHandle::spawn_background_task(std::function<void()> task) const {
  run_on_background_runtime(std::move(task));
}

void ApplicationHandle::clean_up_before_exit() const {
  // Components run before_exit in registration order. After that, fflush(nullptr) flushes every
  // open output stream.
  for (const auto& component : state_->components) component->before_exit();
  // The web engine writes its stores as they change; what is left is our own
  // buffered output.
  std::fflush(nullptr);
}

void ApplicationHandle::call_off_exit() const {
  for (const auto& component : state_->components) component->exit_called_off();
}

void ApplicationHandle::end_process(int code) const { system::end_process_now(code); }

void ApplicationHandle::restart_application() const {
  // Clean-up runs before the new start is attempted. The abort is reached only if
  // run_own_executable_again returns, and it reports that call's error text.
  clean_up_before_exit();
  abort_with_message("unable to restart the application",
                     system::run_own_executable_again(state_->command_line).display_text());
}

void ApplicationHandle::missing_component(const char* type_name) {
  abort_with_message("component not registered", type_name);
}

void ShellBuilder::add_component(std::unique_ptr<Component> component) { components_.push_back(std::move(component)); }
void ShellBuilder::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }

ShellBuilder new_shell_builder() {
  ShellBuilder builder;
  // Each builder gets its own key, drawn when the builder is made.
  builder.channel_key_ = draw_channel_key();
  return builder;
}

void record_command_line(int argc, char** argv) {
  auto& arguments = recorded_command_line();
  arguments.assign(argv, argv + argc);
}

std::expected<Application, FrameworkError> build_application(ShellBuilder builder, ApplicationManifest manifest) {
  auto state = std::make_shared<ApplicationState>();
  state->manifest = std::move(manifest);
  // An empty list results when record_command_line was never called.
  state->command_line = recorded_command_line();
  state->channel_key = builder.channel_key_;
  state->components = std::move(builder.components_);
  state->setup_hook = std::move(builder.setup_hook_);
  ApplicationHandle app(state);

  if (!system::on_initial_thread())
    abort_with_message("unable to create the event loop", "the event loop must be created on the main thread");
  // This step runs while state->backend is still null.
  if (auto started = start_registered_components(app, StartStep::before_event_loop); !started)
    return std::unexpected(started.error());
  auto backend = make_system_backend(app);
  if (!backend) return std::unexpected(backend.error());
  state->backend = std::move(*backend);

  // The start step runs once the backend exists, so components can post to it or create windows.
  if (auto started = start_registered_components(app, StartStep::start); !started)
    return std::unexpected(started.error());
  return Application(std::move(app));
}

void enter_event_loop(Application application) {
  ApplicationHandle app = application.handle();
  // The lambda holds a copy of the handle, keeping the state alive for the length of the loop. A
  // failing setup hook aborts the process with the error's debug text.
  app.state().backend->run([app] {
    auto done = app.state().setup_hook(app);
    if (!done)
      abort_with_message("Failed to setup app",
                         FrameworkError(FrameworkError::Kind::setup_hook,
                                        "error encountered during setup hook: " + done.error().display_text())
                             .debug_text());
  });
  // This is reached when run returns, that is, once the last window has gone.
  notify_event_loop_ending(app);
  // Detached background tasks may still run: end without destroying static objects
  // under their feet, once the pre-exit clean-up is done.
  app.clean_up_before_exit();
  system::end_process_now(0);
}

}  // namespace framework
