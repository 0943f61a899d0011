/*
 * Decides top-level navigations with the callback, remembering the one allowed when requested so
 * its document request then passes once without asking again.
 */
#include "framework/navigation/navigation_policy.hpp"

#include <utility>

#include "support/web_address.hpp"

namespace framework {

bool NavigationPolicy::decide_known_top_level(std::string_view address) {
  const bool verdict = decide_top_level(address);
  if (verdict) allowed_ = std::string(address);
  return verdict;
}

bool NavigationPolicy::decide_top_level(std::string_view address) {
  // exchange clears the remembered address whether or not it matches, so it is spent by the next
  // request.
  if (allowed_ && std::exchange(allowed_, std::nullopt) == address) return true;
  auto parsed = support::parse_web_address(address);
  if (!parsed) return false;
  // After release every address that parses is allowed.
  if (!callback_) return true;
  return callback_(*parsed);
}

}  // namespace framework
