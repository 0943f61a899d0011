// The framework's state of one running application, shared by every ApplicationHandle.
#pragma once
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/application.hpp"
#include "framework/backend.hpp"

namespace framework {

struct ApplicationState {
  ApplicationManifest manifest;
  std::vector<std::string> command_line;
  std::array<unsigned char, 16> channel_key{};
  std::vector<std::unique_ptr<Component>> components;
  SetupHook setup_hook;
  std::unique_ptr<Backend> backend;

  // Windows in creation order; touched on the event-loop thread only.
  std::vector<std::unique_ptr<Window>> windows;

  // Called by the backend once a window has gone for good. Returns whether any
  // window is left.
  bool forget_window(const Window& window);
};

// The two start-up steps of the registered components.
enum class StartStep { before_event_loop, start };

// Runs each registered component's `step` in registration order; the first failure
// stops and names the component.
std::expected<void, FrameworkError> start_registered_components(const ApplicationHandle& app, StartStep step);

// The exit step of a loop that ended normally: each component's event_loop_ending.
void notify_event_loop_ending(const ApplicationHandle& app);

}  // namespace framework
