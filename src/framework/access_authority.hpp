// Permission manifests (what could be granted) and command access rules (what is).
// The framework asks the authority about every command request from a page before
// any component is looked up.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// A resolved grant (or denial) of one command: which windows, web views and page
// origins it covers. Each list names them exactly; "*" stands for any. An empty list
// covers nothing.
struct ResolvedCommand {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> origins;
};

// The command maps are keyed by command_access_key(target, command).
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

// Where a command request comes from.
struct CommandCaller {
  std::string window_label;
  std::string webview_label;
  std::string origin;  // the page's origin, e.g. "https://host:port"; empty when unknown
};

// The rules' key of `command` of `target` (a component's registry name or a built-in
// group such as "core:window"): "<target>|<command>".
std::string command_access_key(std::string_view target, std::string_view command);

// True only when an allowed rule of the command covers the caller and no denied rule
// does. Manifests and default sets grant nothing by themselves.
bool command_is_allowed(const AccessAuthority& authority, std::string_view target, std::string_view command,
                        const CommandCaller& caller);

}  // namespace framework
