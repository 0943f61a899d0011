/*
 * Listens on an abstract Unix stream socket whose random name web processes are given at launch,
 * and serves their records on the event-loop thread through a LocalSocketServer. Greetings go to
 * GuardPresence and wake callers queued by when_guard_settles; questions are matched to a web view
 * by PageOwners and answered with one byte from that view's Decider. One GLib timeout, armed for
 * the oldest pending launch's deadline, re-checks the guard when no greeting arrives, and waiters
 * are queued again while the state stays pending.
 */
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
#include <limits>
#include <utility>

#include "framework/navigation/decision_records.hpp"
#include "framework/navigation/request_guard_gtk.hpp"
#include "framework/system_process.hpp"
#include "support/hex_text.hpp"

namespace framework::gtk {
namespace {

FrameworkError socket_error(const char* what) {
  return FrameworkError(FrameworkError::Kind::platform,
                        std::string("navigation decisions: ") + what + ": " + std::strerror(errno));
}

// 128 random bits in hex, from the system's random source.
std::expected<std::string, FrameworkError> random_name() {
  std::array<unsigned char, 16> bytes{};
  if (auto drawn = system::fill_random_bytes(bytes); !drawn)
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::platform, "navigation decisions: " + drawn.error().display_text()));
  return "web-navigation-" + support::lowercase_hex(bytes);
}

// Each web process keeps its connection for its whole life and may ask at any time:
// neither their number nor their pace is bounded, only what one question may hold.
constexpr LocalSocketLimits web_process_limits{
    .max_connections = std::numeric_limits<std::size_t>::max(),
    .max_record = max_web_process_record,
    .record_time = std::nullopt,
};

}  // namespace

std::expected<std::unique_ptr<DecisionChannel>, FrameworkError> DecisionChannel::listen() {
  auto name = random_name();
  if (!name) return std::unexpected(name.error());
  // Non-blocking so the event loop never stalls on the listener, close-on-exec so programs started
  // later do not inherit it.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(socket_error("socket"));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name (leading NUL): nothing on disk to leave behind.
  std::memcpy(address.sun_path + 1, name->data(), name->size());
  // Abstract names are length-delimited, so the length counts the leading NUL and the name with no
  // terminator: a name of n characters gives offsetof(sun_path) + 1 + n.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name->size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0) {
    // The error is built before close so its text carries the errno of the failed bind or listen
    // rather than whatever close leaves.
    auto error = socket_error("listen");
    close(fd);
    return std::unexpected(error);
  }
  return std::unique_ptr<DecisionChannel>(new DecisionChannel(fd, std::move(*name)));
}

// listener_ is initialised before server_, which serves that descriptor and routes every whole
// record to serve.
DecisionChannel::DecisionChannel(int fd, std::string name) : listener_(fd), name_(std::move(name)) {
  server_ = std::make_unique<LocalSocketServer>(listener_, web_process_limits, web_process_record_size,
                                                [this](std::string_view record) { return serve(record); });
}

// The pending timeout holds a raw this, so it goes first; the server is dropped before the
// descriptor it uses is closed.
DecisionChannel::~DecisionChannel() {
  if (deadline_source_ != 0) g_source_remove(deadline_source_);
  server_.reset();
  close(listener_);
}

// A second call for the same view replaces its Decider.
void DecisionChannel::decide_for(WebKitWebView* view, Decider decide) { views_[view] = std::move(decide); }

// Also drops pages PageOwners had tied to this view, so no later question is matched to a pointer
// that may be reused.
void DecisionChannel::forget(WebKitWebView* view) {
  views_.erase(view);
  owners_.forget(view);
}

LocalSocketServer::Reply DecisionChannel::serve(std::string_view bytes) {
  const WebProcessRecord record = read_web_process_record(bytes);
  // A greeting gets no reply but its connection stays open, since the same process asks its
  // questions later.
  if (record.greeting) {
    presence_.greeted(record.greeting->process);
    // This greeting may be the last one awaited, so waiters are re-checked at once.
    settle_waiters();
    return {.bytes = {}, .keep_open = true};
  }
  // read_web_process_record sets exactly one of the two, so a record without a greeting is a
  // question.
  const NavigationQuestion& question = *record.question;
  const char answer =
      this->answer(question.page, question.address) ? navigation_allowed_answer : navigation_refused_answer;
  // One byte into an empty socket buffer: the web process is waiting for it.
  return {.bytes = std::string(1, answer), .keep_open = true};
}

bool DecisionChannel::answer(std::uint64_t page, std::string_view address) {
  // Snapshot of every registered view's current page id and loading flag, taken fresh for each
  // question.
  std::vector<PageOwners::ViewState> states;
  for (const auto& [view, decide] : views_)
    states.push_back({view, webkit_web_view_get_page_id(view), static_cast<bool>(webkit_web_view_is_loading(view))});
  const auto owner = owners_.owner_of(page, states);
  // A page with no known owner is refused.
  if (!owner) return false;
  for (const auto& [view, decide] : views_) {
    if (view != *owner) continue;
    // A copy: deciding may close the window and forget the view.
    const Decider decider = decide;
    return decider(address);
  }
  return false;
}

// Tokens count up from 1 and are handed to the launching process by the initialize-web-extensions
// handler.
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
  // All waiters share one timeout; it is armed only when none is.
  waiting_for_guard_.push_back(std::move(settled));
  if (deadline_source_ == 0) {
    // Pending implies an ungreeted launch, so deadline() has a value. With 3.2004 s left, ceil
    // gives 3201 ms; a deadline already past clamps to 0.
    const auto left = *presence_.deadline() - GuardPresence::Clock::now();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    deadline_source_ = g_timeout_add(static_cast<guint>(std::max<long long>(ms, 0)), on_greeting_deadline, this);
  }
}

gboolean DecisionChannel::on_greeting_deadline(gpointer self) {
  auto* owner = static_cast<DecisionChannel*>(self);
  // Zeroed before settling so settle_waiters does not remove the source GLib drops itself on
  // G_SOURCE_REMOVE.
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
      // Moved out so that when_guard_settles appends to an empty list and arms a new timeout at
      // the deadline now oldest.
      auto waiting = std::move(waiting_for_guard_);
      waiting_for_guard_.clear();
      for (auto& settled : waiting) when_guard_settles(std::move(settled));
    }
    return;
  }
  if (deadline_source_ != 0) g_source_remove(std::exchange(deadline_source_, 0));
  // Moved out first so a callback that calls when_guard_settles again lands in a fresh list
  // instead of the one being walked.
  auto waiting = std::move(waiting_for_guard_);
  waiting_for_guard_.clear();
  // Only present gives true; missing gives false.
  for (auto& settled : waiting) settled(state == GuardPresence::State::present);
}

}  // namespace framework::gtk
