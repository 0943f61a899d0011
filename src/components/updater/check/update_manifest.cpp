/*
 * Reads an update manifest from parsed JSON, given either as an object with named members ("name"
 * also serving for "version") or as a six-element array read by position. Both shapes become a
 * ManifestMembers of pointers. read_members then checks each member's type before checking what
 * the record as a whole needs, so a wrongly typed member is reported ahead of a missing one.
 * select_package takes the manifest's single package when it has one, otherwise the first
 * candidate key found in its platforms map.
 */
#include "components/updater/check/update_manifest.hpp"

#include "support/json_members.hpp"
#include "support/rfc3339.hpp"

namespace components {
namespace {

using json = nlohmann::json;

template <class T>
using Read = std::expected<T, support::TextError>;

// The manifest's members as found, before they are read; null when absent.
struct ManifestMembers {
  const json* version = nullptr;
  const json* notes = nullptr;
  const json* pub_date = nullptr;
  const json* platforms = nullptr;
  const json* url = nullptr;
  const json* signature = nullptr;
};

constexpr std::size_t manifest_array_length = 6;

// find_member gives a null pointer for an absent member. Any error it returns stops the read at
// that member, and "version" is looked up together with its alias "name".
Read<ManifestMembers> members_of_object(const json& object) {
  ManifestMembers members;
  struct Slot {
    const json* ManifestMembers::*field;
    std::string_view name;
    std::string_view alias;
  };
  const Slot slots[] = {
      {&ManifestMembers::version, "version", "name"},
      {&ManifestMembers::notes, "notes", {}},
      {&ManifestMembers::pub_date, "pub_date", {}},
      {&ManifestMembers::platforms, "platforms", {}},
      {&ManifestMembers::url, "url", {}},
      {&ManifestMembers::signature, "signature", {}},
  };
  for (const auto& [field, name, alias] : slots) {
    auto found = alias.empty() ? support::find_member(object, {name}) : support::find_member(object, {name, alias});
    if (!found) return std::unexpected(found.error());
    members.*field = *found;
  }
  return members;
}

// The order is version, notes, pub_date, platforms, url, signature. A five-element array fails
// with "invalid length 5". The version element is kept even when null, so a null version fails as
// a wrongly typed "version" rather than as a missing one.
Read<ManifestMembers> members_of_array(const json& array) {
  if (array.size() != manifest_array_length)
    return std::unexpected("invalid length " + std::to_string(array.size()) +
                           ", expected an update manifest sequence of 6 elements");
  // By position; a null element is the same as an absent member, except for the
  // version, which must be there.
  auto present = [&](std::size_t i) { return array[i].is_null() ? nullptr : &array[i]; };
  return ManifestMembers{&array[0], present(1), present(2), present(3), present(4), present(5)};
}

// Both an absent member and JSON null read as none; anything else must be a string.
Read<std::optional<std::string>> optional_string(const json* value, std::string_view member) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return std::unexpected(support::invalid_type(*value, "a string", member));
  return value->get<std::string>();
}

// The string must parse as a web address, and the parse error's text follows the member name.
Read<support::WebAddress> read_address(const json& value, std::string_view member) {
  if (!value.is_string()) return std::unexpected(support::invalid_type(value, "a string", member));
  auto address = support::parse_web_address(value.get_ref<const std::string&>());
  if (!address)
    return std::unexpected("invalid value for `" + std::string(member) + "`: " + address.error().display_text());
  return std::move(*address);
}

// Both members are type-checked before either is required, so an entry with a numeric url and no
// signature reports the url's type. After that, a missing url is reported before a missing
// signature.
Read<PackageLocation> read_platform_entry(const json& entry) {
  if (!entry.is_object()) return std::unexpected(support::invalid_type(entry, "a platform entry map"));
  auto url = support::find_member(entry, {"url"});
  if (!url) return std::unexpected(url.error());
  auto signature = support::find_member(entry, {"signature"});
  if (!signature) return std::unexpected(signature.error());
  PackageLocation location;
  if (*url != nullptr) {
    auto address = read_address(**url, "url");
    if (!address) return std::unexpected(address.error());
    location.url = std::move(*address);
  }
  if (*signature != nullptr) {
    if (!(*signature)->is_string()) return std::unexpected(support::invalid_type(**signature, "a string", "signature"));
    location.signature = (*signature)->get<std::string>();
  }
  if (*url == nullptr) return std::unexpected(support::missing_field("url"));
  if (*signature == nullptr) return std::unexpected(support::missing_field("signature"));
  return location;
}

// An entry that is_duplicate_marker flags fails as a duplicate field named by its key. Absent or
// null platforms read as none, not as an empty map.
Read<std::optional<std::map<std::string, PackageLocation>>> read_platforms(const json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_object()) return std::unexpected(support::invalid_type(*value, "a map", "platforms"));
  std::map<std::string, PackageLocation> platforms;
  for (const auto& [key, entry] : value->items()) {
    if (support::is_duplicate_marker(entry)) return std::unexpected("duplicate field `" + key + "`");
    auto location = read_platform_entry(entry);
    if (!location) return std::unexpected(location.error());
    platforms.emplace(key, std::move(*location));
  }
  return platforms;
}

Read<UpdateManifest> read_members(const ManifestMembers& members) {
  UpdateManifest manifest;

  // Each member as its type requires; the version is also read as a semantic version.
  std::optional<support::SemanticVersion> version;
  if (members.version != nullptr) {
    if (!members.version->is_string())
      return std::unexpected(support::invalid_type(*members.version, "a string", "version"));
    auto read = read_version_text(members.version->get_ref<const std::string&>());
    if (!read) return std::unexpected(std::move(read.error()));
    version = std::move(*read);
  }
  auto notes = optional_string(members.notes, "notes");
  if (!notes) return std::unexpected(notes.error());
  auto pub_date = optional_string(members.pub_date, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  auto platforms = read_platforms(members.platforms);
  if (!platforms) return std::unexpected(platforms.error());
  std::optional<support::WebAddress> url;
  // A JSON null url counts the same as an absent one.
  if (members.url != nullptr && !members.url->is_null()) {
    auto address = read_address(*members.url, "url");
    if (!address) return std::unexpected(address.error());
    url = std::move(*address);
  }
  auto signature = optional_string(members.signature, "signature");
  if (!signature) return std::unexpected(signature.error());

  // Then what the record as a whole requires, in this order.
  if (!version) return std::unexpected(support::missing_field("version"));
  // The date is only validated as RFC 3339; the manifest keeps the text as written.
  if (pub_date.value()) {
    auto date = support::parse_rfc3339(**pub_date);
    if (!date) return std::unexpected("invalid value for `pub_date`: " + date.error().display_text());
  }
  // Without platforms, the top-level url and signature are required and become the single package.
  // With platforms, they are type-checked above but then dropped.
  if (!platforms.value()) {
    if (!url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
    if (!signature.value())
      return std::unexpected(std::string("the `signature` field was not set on the updater response"));
    manifest.package = PackageLocation{std::move(*url), std::move(**signature)};
  }

  manifest.version = std::move(*version);
  manifest.notes = std::move(*notes);
  manifest.pub_date = std::move(*pub_date);
  manifest.platforms = std::move(*platforms);
  return manifest;
}

}  // namespace

// Every leading "v" is stripped, so "v1.2.3" and "vv1.2.3" both read as 1.2.3.
std::expected<support::SemanticVersion, UpdateError> read_version_text(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  auto version = support::parse_semantic_version(text);
  if (!version) return std::unexpected(std::move(version.error()));
  return std::move(*version);
}

// Any shape other than an object or an array fails as an invalid type before any member is looked
// at.
std::expected<UpdateManifest, UpdateError> read_update_manifest(const nlohmann::json& value) {
  Read<ManifestMembers> members =
      value.is_object() ? members_of_object(value)
      : value.is_array()
          ? members_of_array(value)
          : Read<ManifestMembers>(std::unexpected(support::invalid_type(value, "an update manifest map")));
  if (!members) return std::unexpected(UpdateError{members.error()});
  auto manifest = read_members(*members);
  if (!manifest) return std::unexpected(UpdateError{manifest.error()});
  return std::move(*manifest);
}

std::expected<PackageLocation, UpdateError> select_package(const UpdateManifest& manifest,
                                                           const std::vector<std::string>& candidate_keys) {
  // The single package exists only when the manifest has no platforms, and it is taken only when
  // some key is given. Otherwise the keys are tried in order, so keys "windows-x86_64-nsis" then
  // "windows-x86_64" against a map holding only the latter pick the latter.
  if (manifest.package && !candidate_keys.empty()) return *manifest.package;
  if (manifest.platforms)
    for (const auto& key : candidate_keys)
      if (auto entry = manifest.platforms->find(key); entry != manifest.platforms->end()) return entry->second;

  // The error lists every key tried, quoted and comma-separated, such as ["windows-x86_64-nsis",
  // "windows-x86_64"], or [] when none was given.
  std::string list = "[";
  for (std::size_t i = 0; i < candidate_keys.size(); ++i) list += (i ? ", \"" : "\"") + candidate_keys[i] + "\"";
  list += "]";
  return std::unexpected(
      UpdateError{"None of the fallback platforms `" + list + "` were found in the response `platforms` object"});
}

}  // namespace components
