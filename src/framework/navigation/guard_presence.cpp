/*
 * Keeps each ungreeted launch with its token and time; state and deadline follow from that set
 * alone.
 */
#include "framework/navigation/guard_presence.hpp"

#include <algorithm>

namespace framework {

std::uint64_t GuardPresence::launched(Clock::time_point now) {
  // Pre-increment, so the first token is 1 and 0 is never given.
  waiting_.insert({++last_token_, now});
  return last_token_;
}

void GuardPresence::greeted(std::uint64_t token) {
  // A token never given or already greeted matches nothing and changes nothing.
  std::erase_if(waiting_, [token](const Launch& launch) { return launch.token == token; });
}

GuardPresence::State GuardPresence::state(Clock::time_point now) const {
  if (waiting_.empty()) return State::present;
  // A launch at t is missing from t + 10 s on; one overdue launch makes the whole state missing.
  const bool overdue =
      std::ranges::any_of(waiting_, [now](const Launch& launch) { return now - launch.at >= greeting_time; });
  return overdue ? State::missing : State::pending;
}

std::optional<GuardPresence::Clock::time_point> GuardPresence::deadline() const {
  if (waiting_.empty()) return std::nullopt;
  // The earliest launch time sets the deadline, because it reaches greeting_time first.
  const auto oldest = std::ranges::min_element(waiting_, {}, &Launch::at);
  return oldest->at + greeting_time;
}

}  // namespace framework
