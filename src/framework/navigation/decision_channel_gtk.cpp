#include "framework/navigation/decision_channel_gtk.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <utility>

#include "framework/navigation/decision_records.hpp"
#include "framework/navigation/request_guard_gtk.hpp"

namespace framework::gtk {
namespace {

FrameworkError socket_error(const char* what) {
  return FrameworkError(FrameworkError::Kind::platform,
                        std::string("navigation decisions: ") + what + ": " + std::strerror(errno));
}

// 128 random bits in hex, from the system's random source.
std::expected<std::string, FrameworkError> random_name() {
  std::array<unsigned char, 16> bytes{};
  GError* error = nullptr;
  GFile* source = g_file_new_for_path("/dev/urandom");
  GFileInputStream* stream = g_file_read(source, nullptr, &error);
  g_object_unref(source);
  gsize read = 0;
  const bool ok = stream &&
                  g_input_stream_read_all(G_INPUT_STREAM(stream), bytes.data(), bytes.size(), &read, nullptr, &error) &&
                  read == bytes.size();
  if (stream) g_object_unref(stream);
  if (!ok) {
    std::string text = error ? error->message : "short read";
    if (error) g_error_free(error);
    return std::unexpected(FrameworkError(FrameworkError::Kind::platform, "navigation decisions: " + text));
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string name = "web-navigation-";
  for (unsigned char byte : bytes) {
    name.push_back(digits[byte >> 4]);
    name.push_back(digits[byte & 15]);
  }
  return name;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

}  // namespace

std::expected<std::unique_ptr<DecisionChannel>, FrameworkError> DecisionChannel::listen() {
  auto name = random_name();
  if (!name) return std::unexpected(name.error());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(socket_error("socket"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name (leading NUL): nothing on disk to leave behind.
  std::memcpy(address.sun_path + 1, name->data(), name->size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
    auto error = socket_error("listen");
    close(fd);
    return std::unexpected(error);
  }
  return std::unique_ptr<DecisionChannel>(new DecisionChannel(fd, std::move(*name)));
}

DecisionChannel::DecisionChannel(int fd, std::string name) : listener_(fd), name_(std::move(name)) {
  listener_source_ = g_unix_fd_add(listener_, G_IO_IN, on_incoming, this);
}

DecisionChannel::~DecisionChannel() {
  if (deadline_source_ != 0) g_source_remove(deadline_source_);
  while (!connections_.empty()) close_connection(connections_.back().get());
  g_source_remove(listener_source_);
  close(listener_);
}

void DecisionChannel::decide_for(WebKitWebView* view, Decider decide) { views_[view] = std::move(decide); }

void DecisionChannel::forget(WebKitWebView* view) {
  views_.erase(view);
  owners_.forget(view);
}

gboolean DecisionChannel::on_incoming(int, GIOCondition, gpointer self) {
  auto* owner = static_cast<DecisionChannel*>(self);
  for (;;) {
    const int fd = accept4(owner->listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (!same_user(fd)) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>(Connection{owner, fd, 0, {}});
    connection->source = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, connection.get());
    owner->connections_.push_back(std::move(connection));
  }
  return G_SOURCE_CONTINUE;
}

gboolean DecisionChannel::on_readable(int fd, GIOCondition, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  DecisionChannel* owner = connection->owner;
  char chunk[4096];
  for (;;) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      connection->buffer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    owner->close_connection(connection);  // closed by the web process, or failed
    return G_SOURCE_REMOVE;
  }
  bool malformed = false;
  while (auto record = take_web_process_record(connection->buffer, malformed)) {
    if (record->greeting) {
      owner->presence_.greeted(record->greeting->process);
      owner->settle_waiters();
      continue;
    }
    const NavigationQuestion& question = *record->question;
    const char answer =
        owner->answer(question.page, question.address) ? navigation_allowed_answer : navigation_refused_answer;
    // One byte into an empty socket buffer: the web process is waiting for it.
    if (send(fd, &answer, 1, MSG_NOSIGNAL) != 1) malformed = true;
    if (malformed) break;
  }
  if (malformed) {
    owner->close_connection(connection);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void DecisionChannel::close_connection(Connection* connection) {
  auto found = std::find_if(connections_.begin(), connections_.end(),
                            [connection](const auto& held) { return held.get() == connection; });
  if (found == connections_.end()) return;
  g_source_remove(connection->source);
  close(connection->fd);
  connections_.erase(found);
}

bool DecisionChannel::answer(std::uint64_t page, std::string_view address) {
  std::vector<PageOwners::ViewState> states;
  for (const auto& [view, decide] : views_)
    states.push_back({view, webkit_web_view_get_page_id(view), static_cast<bool>(webkit_web_view_is_loading(view))});
  const auto owner = owners_.owner_of(page, states);
  if (!owner) return false;
  for (const auto& [view, decide] : views_) {
    if (view != *owner) continue;
    // A copy: deciding may close the window and forget the view.
    const Decider decider = decide;
    return decider(address);
  }
  return false;
}

std::uint64_t DecisionChannel::web_process_launching() { return presence_.launched(GuardPresence::Clock::now()); }

GuardPresence::State DecisionChannel::guard_state() const {
  // A module gone from its folder is missing for every process launched from now on.
  if (!request_guard_present()) return GuardPresence::State::missing;
  return presence_.state(GuardPresence::Clock::now());
}

void DecisionChannel::when_guard_settles(std::function<void(bool present)> settled) {
  const auto state = guard_state();
  if (state != GuardPresence::State::pending) {
    settled(state == GuardPresence::State::present);
    return;
  }
  waiting_for_guard_.push_back(std::move(settled));
  if (deadline_source_ == 0) {
    const auto left = *presence_.deadline() - GuardPresence::Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    deadline_source_ = g_timeout_add(static_cast<guint>(std::max<long long>(ms, 0)), on_greeting_deadline, this);
  }
}

gboolean DecisionChannel::on_greeting_deadline(gpointer self) {
  auto* owner = static_cast<DecisionChannel*>(self);
  owner->deadline_source_ = 0;
  owner->settle_waiters();
  return G_SOURCE_REMOVE;
}

void DecisionChannel::settle_waiters() {
  const auto state = guard_state();
  if (state == GuardPresence::State::pending) {
    // Still waiting, perhaps on a later launch: wake up at its deadline.
    if (deadline_source_ != 0) g_source_remove(std::exchange(deadline_source_, 0));
    if (!waiting_for_guard_.empty()) {
      auto waiting = std::move(waiting_for_guard_);
      waiting_for_guard_.clear();
      for (auto& settled : waiting) when_guard_settles(std::move(settled));
    }
    return;
  }
  if (deadline_source_ != 0) g_source_remove(std::exchange(deadline_source_, 0));
  auto waiting = std::move(waiting_for_guard_);
  waiting_for_guard_.clear();
  for (auto& settled : waiting) settled(state == GuardPresence::State::present);
}

}  // namespace framework::gtk
