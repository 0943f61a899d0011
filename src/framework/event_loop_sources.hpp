// Calls from the event loop beyond posted ones: when a file descriptor can be read,
// and when a delay has passed. Made and dropped on the event-loop thread (or, before
// the loop runs, on the thread that will run it). A source's call never blocks the
// loop longer than the call itself takes.
#pragma once
#include <chrono>
#include <functional>
#include <utility>

namespace framework {

// Owns one source on the event loop; dropping it stops its calls, also from inside
// its own call.
class EventLoopSource {
 public:
  EventLoopSource() = default;
  EventLoopSource(EventLoopSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  EventLoopSource& operator=(EventLoopSource&& other) noexcept;
  EventLoopSource(const EventLoopSource&) = delete;
  EventLoopSource& operator=(const EventLoopSource&) = delete;
  ~EventLoopSource() { drop(); }

  void drop();

 private:
  friend EventLoopSource watch_readable(int, std::function<void()>);
  friend EventLoopSource call_after(std::chrono::milliseconds, std::function<void()>);
  explicit EventLoopSource(void* source) : source_(source) {}
  void* source_ = nullptr;  // the backend's own
};

// Calls `on_ready` each time `fd` can be read without blocking, has hung up or failed,
// until the source is dropped. The descriptor stays the caller's to close.
EventLoopSource watch_readable(int fd, std::function<void()> on_ready);

// Calls `on_due` once, `delay` from now, unless the source is dropped first.
EventLoopSource call_after(std::chrono::milliseconds delay, std::function<void()> on_due);

}  // namespace framework
