// What the platform beneath the framework provides to its backend-neutral core: the
// event loop, its thread, and windows with their web views. One backend per system
// (gtk/ here); tests put a recording one in its place.
#pragma once
#include <expected>
#include <functional>
#include <memory>

#include "framework/error.hpp"
#include "framework/window.hpp"

namespace framework {

class ApplicationHandle;

class Backend {
 public:
  virtual ~Backend() = default;

  // Queues `call` to run on the event-loop thread. False once the loop has ended;
  // the call is then released unrun.
  virtual bool post(std::function<void()> call) = 0;

  // Whether the calling thread is the event-loop thread.
  virtual bool on_event_loop_thread() const = 0;

  // Creates a window described by `description` and starts loading its content. It
  // may wait to appear on screen until finish_window_creation, so that what the
  // components change while it is created (its place, size and state) is how it first
  // appears; until then it counts as shown.
  virtual std::expected<std::unique_ptr<Window>, FrameworkError> create_window(const ApplicationHandle& app,
                                                                               WindowDescription description) = 0;

  // Ends the creating call, after every component has seen the window: shows it if
  // nothing showed it yet.
  virtual void finish_window_creation(Window&) {}

  // Runs the event loop on the calling thread until the last window has gone; calls
  // `on_ready` once, from inside the loop, before anything else it dispatches.
  virtual void run(std::function<void()> on_ready) = 0;
};

// The system's backend, made while the application is built: initialises the
// toolkit on the calling thread and starts the framework's built-ins (the web
// engine's profile and the asset scheme). Fails when the toolkit cannot start.
std::expected<std::unique_ptr<Backend>, FrameworkError> make_system_backend(const ApplicationHandle& app);

}  // namespace framework
