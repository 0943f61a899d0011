// Permission manifests (what could be granted) and command access rules (what is).
// The framework asks the authority about every command request from a page before
// any component is looked up.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace framework {

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> allowed_scope;
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionSet> permission_sets;
};

using PermissionManifestTable = std::map<std::string, PermissionManifest>;

// A resolved grant of one command (the framework's own form).
struct ResolvedCommand {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> origins;
};

struct CommandAccessRules {
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  std::map<std::uint64_t, nlohmann::json> command_scopes;
  std::map<std::string, nlohmann::json> global_scopes;
};

struct AccessAuthority {
  PermissionManifestTable permission_manifests;
  CommandAccessRules rules;
  // Derived from the rules: the command-scope cache and the global-scope cache.
  std::map<std::uint64_t, nlohmann::json> command_scope_cache;
  std::shared_ptr<std::pair<std::mutex, std::unordered_map<std::string, nlohmann::json>>> global_scope_cache =
      std::make_shared<std::pair<std::mutex, std::unordered_map<std::string, nlohmann::json>>>();
};

}  // namespace framework
