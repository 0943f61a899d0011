// Operating-system threads with a chosen name and stack size, and their results.
#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace framework {

namespace detail {
struct RawThread;
void join_raw_thread(RawThread&);
void destroy_raw_thread(RawThread*);
struct RawThreadDeleter {
  void operator()(RawThread* thread) const { destroy_raw_thread(thread); }
};
using RawThreadPtr = std::unique_ptr<RawThread, RawThreadDeleter>;
std::expected<RawThreadPtr, std::error_code> start_raw_thread(std::string name, std::size_t stack_size,
                                                              std::function<void()> body);
}  // namespace detail

template <class T>
class NamedThread {
 public:
  // Blocks until the thread ends; yields what its body returned.
  T wait_for_thread() && {
    detail::join_raw_thread(*thread_);
    return std::move(*result_->value);
  }

 private:
  struct Slot {
    std::optional<T> value;
  };
  template <class F>
  friend auto start_named_thread(std::string, std::size_t, F&&)
      -> std::expected<NamedThread<std::invoke_result_t<F>>, std::error_code>;
  detail::RawThreadPtr thread_;
  std::shared_ptr<Slot> result_;
};

// Starts `body` on a new thread with exactly `stack_size` bytes of stack.
template <class F>
auto start_named_thread(std::string name, std::size_t stack_size, F&& body)
    -> std::expected<NamedThread<std::invoke_result_t<F>>, std::error_code> {
  using T = std::invoke_result_t<F>;
  NamedThread<T> thread;
  thread.result_ = std::make_shared<typename NamedThread<T>::Slot>();
  auto started = detail::start_raw_thread(
      std::move(name), stack_size,
      [slot = thread.result_, body = std::forward<F>(body)]() mutable { slot->value.emplace(body()); });
  if (!started) return std::unexpected(started.error());
  thread.thread_ = std::move(*started);
  return thread;
}

}  // namespace framework
