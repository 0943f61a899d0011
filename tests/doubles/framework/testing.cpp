/*
 * Provides test doubles for the framework. RecordedWindow logs each request and keeps its window
 * state in plain fields. TestApplication owns application state backed by RecordingBackend instead
 * of a real event loop. Posted calls wait in the backend's queue until a test runs them with
 * run_posted_calls, so the test decides when the loop turns. The backend builds windows from their
 * description, scaled by a factor and centred on the first monitor. A test makes requests or
 * queries fail by naming them in a window's failing list.
 */
#include "framework/testing.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "framework/application_state.hpp"

namespace framework::testing {

namespace {
// Used when a description gives no inner size; it is already physical and is not scaled.
constexpr PhysicalSize default_inner_size{800, 600};
}

RecordedWindow::RecordedWindow(std::string label, State initial, std::vector<MonitorArea> monitor_list)
    : state(std::move(initial)), monitors(std::move(monitor_list)), label_(std::move(label)) {}

// A request or query fails when a test has put a matching entry for its name in failing.
bool RecordedWindow::fails(const char* request) const {
  return std::find(failing.begin(), failing.end(), request) != failing.end();
}

// Records the request before checking for failure, so failed requests also appear in requests, and
// on_request sees every request first.
Window::Result RecordedWindow::command(const char* request) {
  requests.emplace_back(request);
  if (on_request) on_request(requests.back());
  if (fails(request))
    return std::unexpected(FrameworkError(FrameworkError::Kind::window_request, std::string(request) + " failed"));
  return {};
}

// The state change runs only on success, so a failed request leaves state as it was.
Window::Result RecordedWindow::command(const char* request, const std::function<void()>& on_success) {
  auto result = command(request);
  if (result) on_success();
  return result;
}

// Each query fails when its own stringized name is in failing; otherwise it returns the recorded
// field.
#define RECORDED_QUERY(type, name, expression)                                                                       \
  Window::Query<type> RecordedWindow::name() const {                                                                 \
    if (fails(#name)) return std::unexpected(FrameworkError(FrameworkError::Kind::window_request, #name " failed")); \
    return expression;                                                                                               \
  }
RECORDED_QUERY(PhysicalSize, inner_size, state.inner_size)
RECORDED_QUERY(PhysicalPosition, outer_position, state.outer_position)
RECORDED_QUERY(bool, is_maximized, state.maximized)
RECORDED_QUERY(bool, is_minimized, state.minimized)
RECORDED_QUERY(bool, is_visible, state.visible)
RECORDED_QUERY(bool, is_decorated, state.decorated)
RECORDED_QUERY(bool, is_fullscreen, state.fullscreen)
RECORDED_QUERY(std::vector<MonitorArea>, available_monitors, monitors)
#undef RECORDED_QUERY

Window::Result RecordedWindow::restore_from_minimized() {
  return command("restore_from_minimized", [&] { state.minimized = false; });
}
Window::Result RecordedWindow::make_window_visible() {
  return command("make_window_visible", [&] { state.visible = true; });
}
Window::Result RecordedWindow::give_window_focus() {
  return command("give_window_focus", [&] { state.focused = true; });
}
Window::Result RecordedWindow::set_decorations(bool on) {
  return command("set_decorations", [&] { state.decorated = on; });
}
Window::Result RecordedWindow::set_outer_position(PhysicalPosition position) {
  return command("set_outer_position", [&] { state.outer_position = position; });
}
Window::Result RecordedWindow::set_inner_size(PhysicalSize size) {
  return command("set_inner_size", [&] { state.inner_size = size; });
}
Window::Result RecordedWindow::maximize() {
  return command("maximize", [&] { state.maximized = true; });
}
Window::Result RecordedWindow::set_fullscreen(bool on) {
  return command("set_fullscreen", [&] { state.fullscreen = on; });
}

void RecordedWindow::subscribe_window_events(WindowEventCallback callback) {
  listeners_.push_back(std::move(callback));
}

void RecordedWindow::emit(const WindowEvent& event) {
  for (const auto& listener : listeners_) listener(event);
}

class TestApplication::RecordingBackend final : public Backend {
 public:
  // After end, posts are refused: the call is dropped and false is returned.
  bool post(std::function<void()> call) override {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    queue_.push_back(std::move(call));
    return true;
  }

  // The loop thread is the one that built the backend, that is, the thread constructing
  // TestApplication.
  bool on_event_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

  std::expected<std::unique_ptr<Window>, FrameworkError> create_window(const ApplicationHandle&,
                                                                       WindowDescription description) override {
    RecordedWindow::State state;
    state.title = description.title().value_or(std::string(default_window_title));
    state.inner_size = default_inner_size;
    // A described size is scaled and rounded: 800×600 at scale 1.5 gives 1200×900.
    if (auto size = description.inner_size())
      state.inner_size = {static_cast<std::uint32_t>(std::lround(size->width * scale_)),
                          static_cast<std::uint32_t>(std::lround(size->height * scale_))};
    // Uses signed arithmetic so a window larger than the monitor gets a negative offset: an
    // 800×600 window on a 1920×1080 monitor at 0,0 lands at (560, 240).
    if (description.centred() && !monitors_.empty()) {
      const MonitorArea& monitor = monitors_.front();
      state.outer_position = {
          monitor.left +
              (static_cast<std::int32_t>(monitor.width) - static_cast<std::int32_t>(state.inner_size.width)) / 2,
          monitor.top +
              (static_cast<std::int32_t>(monitor.height) - static_cast<std::int32_t>(state.inner_size.height)) / 2};
    }
    auto window = std::make_unique<RecordedWindow>(description.label(), std::move(state), monitors_);
    // The callback is taken out of the description before the description is stored in the window.
    window->navigation_callback = description.take_navigation_callback();
    window->description.emplace(std::move(description));
    return window;
  }

  // Calls on_ready at once on the calling thread, with no loop running.
  void run(std::function<void()> on_ready) override { on_ready(); }

  // Pops one call at a time and runs it with the mutex released, so a call that posts more calls
  // has them run in the same pass; returns how many ran.
  std::size_t run_queue() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        call = std::move(queue_.front());
        queue_.pop_front();
      }
      call();
      ++ran;
    }
  }

  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // The dropped calls are destroyed when released leaves scope after unlocking, so a destructor
  // that posts gets false instead of a deadlock.
  void end() {
    std::deque<std::function<void()>> released;
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
      released.swap(queue_);
    }
  }

  // These are public so TestApplication's setters can change them; they are read only in
  // create_window, so existing windows keep their earlier monitors and size.
  std::vector<MonitorArea> monitors_{{0, 0, 1920, 1080}};
  double scale_ = 1.0;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool ended_ = false;
  std::thread::id loop_thread_ = std::this_thread::get_id();
};

namespace {
std::shared_ptr<ApplicationState> make_state(ApplicationManifest manifest,
                                             std::vector<std::unique_ptr<Component>> components,
                                             std::vector<std::string> command_line) {
  auto state = std::make_shared<ApplicationState>();
  state->manifest = std::move(manifest);
  state->components = std::move(components);
  state->command_line = std::move(command_line);
  return state;
}
}  // namespace

// backend_ is a non-owning pointer, and the application state owns the backend.
TestApplication::TestApplication(ApplicationManifest manifest, std::vector<std::unique_ptr<Component>> components,
                                 std::vector<std::string> command_line)
    : handle_(make_state(std::move(manifest), std::move(components), std::move(command_line))) {
  auto backend = std::make_unique<RecordingBackend>();
  backend_ = backend.get();
  handle_.state().backend = std::move(backend);
}

// Ending the backend first drops pending calls and refuses new posts before windows and components
// are destroyed.
TestApplication::~TestApplication() {
  backend_->end();
  ApplicationState& state = handle_.state();
  state.windows.clear();
  state.components.clear();
  state.setup_hook = nullptr;
}

// Runs the before_event_loop step for all components and stops at its first error, then runs the
// start step.
std::expected<void, FrameworkError> TestApplication::start_components() {
  if (auto started = start_registered_components(handle_, StartStep::before_event_loop); !started) return started;
  return start_registered_components(handle_, StartStep::start);
}

std::size_t TestApplication::run_posted_calls() { return backend_->run_queue(); }
std::size_t TestApplication::posted_call_count() const { return backend_->queued(); }

// Unlike the destructor, this also notifies the application that the loop is ending; posted calls
// not yet run are dropped.
void TestApplication::end_event_loop() {
  backend_->end();
  notify_event_loop_ending(handle_);
}

void TestApplication::set_monitors(std::vector<MonitorArea> monitors) { backend_->monitors_ = std::move(monitors); }
void TestApplication::set_scale_factor(double scale) { backend_->scale_ = scale; }

// The cast holds because RecordingBackend creates every window as a RecordedWindow, and a null
// result stays null.
RecordedWindow* TestApplication::window(std::string_view label) const {
  return static_cast<RecordedWindow*>(handle_.find_window_by_label(label));
}

}  // namespace framework::testing
