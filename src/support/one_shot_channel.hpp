// A channel for exactly one value between two threads. The receiver learns exactly one
// outcome: the value, or that the sender end went away without sending. Either end
// may be used or dropped on any thread, in any order.
#pragma once
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace support {

// What a receiver gets when the sender end was released unsent.
struct ChannelClosed {};

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;
template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel();

namespace detail {
template <class T>
struct OneShotCell {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      release();
      cell_ = std::move(other.cell_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { release(); }

  // Stores the value and wakes the receiver. When the receiver is already gone (or
  // this end was moved from), the value is handed back. Sending uses up the sender.
  std::expected<void, T> send(T value) && {
    auto cell = std::move(cell_);
    if (!cell) return std::unexpected(std::move(value));
    {
      std::lock_guard lock(cell->mutex);
      if (cell->receiver_gone) return std::unexpected(std::move(value));
      cell->value.emplace(std::move(value));
    }
    cell->changed.notify_all();
    return {};
  }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot_channel();
  explicit OneShotSender(std::shared_ptr<detail::OneShotCell<T>> cell) : cell_(std::move(cell)) {}

  // Dropping an unused sender closes the channel.
  void release() {
    auto cell = std::move(cell_);
    if (!cell) return;
    {
      std::lock_guard lock(cell->mutex);
      cell->sender_gone = true;
    }
    cell->changed.notify_all();
  }

  std::shared_ptr<detail::OneShotCell<T>> cell_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
    if (this != &other) {
      release();
      cell_ = std::move(other.cell_);
    }
    return *this;
  }
  OneShotReceiver(const OneShotReceiver&) = delete;
  OneShotReceiver& operator=(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { release(); }

  // Blocks until the value arrives or the sender end goes away unsent. Waiting uses
  // up the receiver; a moved-from receiver sees a closed channel.
  std::expected<T, ChannelClosed> wait() && {
    auto cell = std::move(cell_);
    if (!cell) return std::unexpected(ChannelClosed{});
    std::unique_lock lock(cell->mutex);
    cell->changed.wait(lock, [&] { return cell->value.has_value() || cell->sender_gone; });
    cell->receiver_gone = true;
    if (!cell->value) return std::unexpected(ChannelClosed{});
    return std::move(*cell->value);
  }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot_channel();
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotCell<T>> cell) : cell_(std::move(cell)) {}

  // Dropping the receiver closes the channel for the sender: a later send fails.
  void release() {
    auto cell = std::move(cell_);
    if (!cell) return;
    std::lock_guard lock(cell->mutex);
    cell->receiver_gone = true;
  }

  std::shared_ptr<detail::OneShotCell<T>> cell_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot_channel() {
  auto cell = std::make_shared<detail::OneShotCell<T>>();
  return {OneShotSender<T>(cell), OneShotReceiver<T>(cell)};
}

}  // namespace support
