/*
 * Parses each address, refusing unparsable ones and allowing all others when no callback is set;
 * an allowed top-level request is remembered for the response check.
 */
#include "framework/navigation_policy.hpp"

#include <utility>

#include "support/web_address.hpp"

namespace framework {

bool NavigationPolicy::decide_request(std::string_view address, bool known_top_level, bool engine_loads) {
  auto parsed = support::parse_web_address(address);
  if (!parsed) return false;
  if (!callback_) return true;
  if (!known_top_level && engine_loads) return true;
  const bool verdict = callback_(*parsed);
  // Only allowed known top-level requests are remembered, by parsed href.
  if (verdict && known_top_level) decided_ = parsed->href();
  return verdict;
}

bool NavigationPolicy::decide_main_frame_response(std::string_view address) {
  auto parsed = support::parse_web_address(address);
  if (!parsed) return false;
  // Cleared before anything else, so one remembered address serves one response only.
  std::optional<std::string> decided = std::exchange(decided_, std::nullopt);
  if (!callback_) return true;
  if (decided == parsed->href()) return true;
  return callback_(*parsed);
}

}  // namespace framework
