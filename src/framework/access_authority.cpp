/*
 * Decides whether a page may run a command. The command's "<target>|<command>" key picks the
 * resolved rules, and the caller's window label, web view label and origin are matched against
 * them, denial checked first.
 */
#include "framework/access_authority.hpp"

#include <algorithm>

namespace framework {
namespace {

// A "*" entry matches any name, and an empty list matches nothing because any_of over no items is
// false.
bool names(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& item) { return item == "*" || item == name; });
}

// A rule covers the caller only when all three of its lists match.
bool covers(const ResolvedCommand& rule, const CommandCaller& caller) {
  return names(rule.windows, caller.window_label) && names(rule.webviews, caller.webview_label) &&
         names(rule.origins, caller.origin);
}

bool any_rule_covers(const std::map<std::string, std::vector<ResolvedCommand>>& rules, const std::string& key,
                     const CommandCaller& caller) {
  auto found = rules.find(key);
  if (found == rules.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(),
                     [&](const ResolvedCommand& rule) { return covers(rule, caller); });
}

}  // namespace

std::string command_access_key(std::string_view target, std::string_view command) {
  std::string key;
  key.reserve(target.size() + 1 + command.size());
  key.append(target).append("|").append(command);
  return key;
}

bool command_is_allowed(const AccessAuthority& authority, std::string_view target, std::string_view command,
                        const CommandCaller& caller) {
  const std::string key = command_access_key(target, command);
  // Denial wins, so a caller covered by both an allowed and a denied rule is refused. A key with
  // no allowed rules refuses every caller.
  if (any_rule_covers(authority.rules.denied_commands, key, caller)) return false;
  return any_rule_covers(authority.rules.allowed_commands, key, caller);
}

}  // namespace framework
