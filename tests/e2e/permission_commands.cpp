// Prints every command that the permission manifests name, as a JSON array of
// {"target", "command"} objects, one per command of each manifest, in table order.
// The command channel's end-to-end test sends a page request for each.
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>

#include "manifest/permission_manifests.hpp"

int main() {
  nlohmann::json commands = nlohmann::json::array();
  for (const auto& [key, manifest] : oltrevan::manifest::build_permission_manifests()) {
    std::set<std::string> named;
    for (const auto& [id, entry] : manifest.permissions) {
      named.insert(entry.commands_allowed.begin(), entry.commands_allowed.end());
      named.insert(entry.commands_denied.begin(), entry.commands_denied.end());
    }
    for (const auto& command : named) commands.push_back({{"target", key}, {"command", command}});
  }
  std::cout << commands.dump() << '\n';
  return 0;
}
