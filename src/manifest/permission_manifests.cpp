/*
 * Builds one permission manifest per table source. Each command yields an allow and a deny entry,
 * the source's exceptional entries are added after them, and the default set lists its members by
 * identifier. The resulting table is keyed by source key and becomes the access authority's only
 * content.
 */
#include "manifest/permission_manifests.hpp"

#include <algorithm>

#include "manifest/permission_tables.hpp"

namespace oltrevan::manifest {
namespace {

std::vector<std::string> texts(std::span<const std::string_view> views) {
  return std::vector<std::string>(views.begin(), views.end());
}

// "allow-"/"deny-" followed by the command with every "_" written as "-".
std::string pair_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  identifier.append(command);
  // The replacement starts after the prefix, so only the command part changes: ("allow-",
  // "emit_to") gives "allow-emit-to".
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

void insert_entry(framework::PermissionManifest& manifest, framework::PermissionEntry entry) {
  // The key is copied out first; reading entry.identifier in the same call that moves entry would
  // depend on argument evaluation order.
  std::string key = entry.identifier;
  manifest.permissions.emplace(std::move(key), std::move(entry));
}

void insert_command_pair(framework::PermissionManifest& manifest, std::string_view command) {
  framework::PermissionEntry allow;
  allow.identifier = pair_identifier("allow-", command);
  // Entries keep the command's own spelling, e.g. "remove_at", while only the identifier uses
  // dashes.
  allow.commands_allowed.emplace_back(command);
  insert_entry(manifest, std::move(allow));

  framework::PermissionEntry deny;
  deny.identifier = pair_identifier("deny-", command);
  deny.commands_denied.emplace_back(command);
  insert_entry(manifest, std::move(deny));
}

void insert_exceptional_entry(framework::PermissionManifest& manifest, const ExceptionalEntry& source) {
  framework::PermissionEntry entry;
  entry.identifier = std::string(source.identifier);
  entry.commands_allowed = texts(source.commands_allowed);
  entry.commands_denied = texts(source.commands_denied);
  // With no patterns, allowed_scope keeps its default instead of holding an empty list.
  if (!source.allowed_url_patterns.empty()) {
    std::vector<nlohmann::json> scope;
    for (std::string_view pattern : source.allowed_url_patterns)
      scope.push_back(nlohmann::json::object({{"url", std::string(pattern)}}));
    entry.allowed_scope = std::move(scope);
  }
  insert_entry(manifest, std::move(entry));
}

framework::PermissionManifest build_manifest(const ManifestSource& source) {
  framework::PermissionSet default_set;
  default_set.identifier = "default";
  // Members are entry identifiers copied as written; they are not checked against the entries
  // built below.
  default_set.members = texts(source.default_members);

  framework::PermissionManifest manifest;
  for (std::string_view command : source.commands) insert_command_pair(manifest, command);
  for (const ExceptionalEntry& entry : source.exceptional_entries) insert_exceptional_entry(manifest, entry);
  manifest.default_set = std::move(default_set);
  return manifest;
}

}  // namespace

framework::PermissionManifestTable build_permission_manifests() {
  framework::PermissionManifestTable table;
  for (const ManifestSource& source : permission_manifest_sources())
    table.emplace(std::string(source.key), build_manifest(source));
  return table;
}

framework::AccessAuthority build_access_authority() {
  framework::AccessAuthority authority;
  authority.permission_manifests = build_permission_manifests();
  // No capability exists, so the rules and the caches derived from them stay empty.
  return authority;
}

}  // namespace oltrevan::manifest
