// The update manifest an update endpoint answers with, and how it is read.
#pragma once
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/updater/available_update.hpp"
#include "support/semantic_version.hpp"
#include "support/web_address.hpp"

namespace components {

struct PackageLocation {
  support::WebAddress url;
  std::string signature;
};

struct UpdateManifest {
  support::SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, as written
  // Present unless the manifest describes a single package: platform key -> package.
  std::optional<std::map<std::string, PackageLocation>> platforms;
  // The single package's location; set exactly when `platforms` is not.
  std::optional<PackageLocation> package;
};

// Reads a manifest from a JSON value (parse the body with
// parse_json_marking_duplicates so that a member given twice is caught): an object
// whose members are matched by exact name, or an array of exactly six elements
// (version, notes, pub_date, platforms, url, signature). Errors carry the JSON
// reader's, version parser's, address parser's or date parser's message, or the
// missing `url`/`signature` texts.
std::expected<UpdateManifest, UpdateError> read_update_manifest(const nlohmann::json& value);

// The version text after its leading "v"s, read as a semantic version.
std::expected<support::SemanticVersion, UpdateError> read_version_text(std::string_view text);

// The package for the first of `candidate_keys` the manifest has: a single-package
// manifest matches the first key; otherwise the key must be in "platforms". The error
// is the fallback-platforms message naming every candidate.
std::expected<PackageLocation, UpdateError> select_package(const UpdateManifest& manifest,
                                                           const std::vector<std::string>& candidate_keys);

}  // namespace components
