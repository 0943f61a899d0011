// An application for unit tests: the real ApplicationHandle over a recording backend
// instead of a display. Calls posted to the event-loop thread wait in a queue until
// the test runs them; windows are RecordedWindows whose state the test can read, set
// and notify about.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/application.hpp"

namespace framework::testing {

// A window without a display: commands change its recorded state, queries read it.
// A request listed in `failing` fails with a window_request error.
class RecordedWindow final : public Window {
 public:
  struct State {
    std::string title;
    PhysicalSize inner_size;
    PhysicalPosition outer_position;
    bool maximized = false;
    bool minimized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;
    bool focused = false;
  };

  RecordedWindow(std::string label, State state, std::vector<MonitorArea> monitors);

  State state;
  std::vector<MonitorArea> monitors;
  // Names of the queries and commands (as in the Window interface) that fail.
  std::vector<std::string> failing;
  // Every command in order, by name.
  std::vector<std::string> requests;
  // Called with each command's name as it is made, before it takes effect: a test may
  // deliver notifications from here, as a system does while it carries a command out.
  std::function<void(const std::string&)> on_request;
  // The description the window was created from, minus its navigation callback.
  std::optional<WindowDescription> description;
  NavigationCallback navigation_callback;

  // Delivers a notification to the window's listeners, as the system would.
  void emit(const WindowEvent& event);

  const std::string& label() const override { return label_; }
  Query<PhysicalSize> inner_size() const override;
  Query<PhysicalPosition> outer_position() const override;
  Query<bool> is_maximized() const override;
  Query<bool> is_minimized() const override;
  Query<bool> is_visible() const override;
  Query<bool> is_decorated() const override;
  Query<bool> is_fullscreen() const override;
  Result restore_from_minimized() override;
  Result make_window_visible() override;
  Result give_window_focus() override;
  Result set_decorations(bool on) override;
  Result set_outer_position(PhysicalPosition position) override;
  Result set_inner_size(PhysicalSize size) override;
  Result maximize() override;
  Result set_fullscreen(bool on) override;
  Query<std::vector<MonitorArea>> available_monitors() const override;
  void subscribe_window_events(WindowEventCallback callback) override;

 private:
  bool fails(const char* request) const;
  Result command(const char* request);
  // The same; a request that succeeds then changes the recorded state with `on_success`.
  Result command(const char* request, const std::function<void()>& on_success);
  std::string label_;
  std::vector<WindowEventCallback> listeners_;
};

class TestApplication {
 public:
  // An application over `manifest` with `components` registered in the given order.
  // No component is started yet (see start_components).
  explicit TestApplication(ApplicationManifest manifest = {}, std::vector<std::unique_ptr<Component>> components = {},
                           std::vector<std::string> command_line = {"oltrevan-desktop"});
  // Releases windows, components and queued calls, so handle copies they hold do not
  // keep the application alive.
  ~TestApplication();
  TestApplication(const TestApplication&) = delete;
  TestApplication& operator=(const TestApplication&) = delete;

  const ApplicationHandle& handle() const { return handle_; }

  // Each component's two start-up steps in registration order, as build_application
  // runs them; the error is the one build_application would return.
  std::expected<void, FrameworkError> start_components();

  // Runs the queued event-loop calls on the calling thread, oldest first, including
  // calls they queue; returns how many ran.
  std::size_t run_posted_calls();
  std::size_t posted_call_count() const;

  // Ends the event loop: each component's event_loop_ending runs, queued calls are
  // released unrun and later posts fail.
  void end_event_loop();

  // Where new RecordedWindows start: the monitors they report, and the scale factor.
  void set_monitors(std::vector<MonitorArea> monitors);
  void set_scale_factor(double scale);

  RecordedWindow* window(std::string_view label) const;

  // Runs the setup hook as the event loop would when it is ready.
  std::expected<void, FrameworkError> run_setup_hook(const SetupHook& hook) const { return hook(handle_); }

 private:
  class RecordingBackend;
  RecordingBackend* backend_;
  ApplicationHandle handle_;
};

}  // namespace framework::testing
