// The constant tables the permission manifests are built from: for each manifest its
// commands, its default set's members and the entries that depart from the allow/deny
// pair rule.
#pragma once
#include <span>
#include <string_view>

namespace oltrevan::manifest {

// An entry that is not one of the two an allow/deny pair of a command makes.
struct ExceptionalEntry {
  std::string_view identifier;
  std::span<const std::string_view> commands_allowed;
  std::span<const std::string_view> commands_denied;
  // Each pattern becomes one allowed-scope object {"url": pattern}; no patterns, no scope.
  std::span<const std::string_view> allowed_url_patterns;
};

struct ManifestSource {
  std::string_view key;
  std::span<const std::string_view> commands;         // byte order of the names
  std::span<const std::string_view> default_members;  // stored order
  std::span<const ExceptionalEntry> exceptional_entries;
};

// The manifests in table order.
std::span<const ManifestSource> permission_manifest_sources();

}  // namespace oltrevan::manifest
