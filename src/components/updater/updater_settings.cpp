/*
 * Turns the updater's JSON entry into UpdaterSettings member by member, stopping at the first
 * error. read_members reads the entry in a fixed order: endpoints, the type of pubkey, windows,
 * then the five switches. It looks up each member under both of its spellings through find_member.
 * read_updater_settings then wraps any error and requires https on every endpoint unless the
 * insecure-transport switch is on.
 */
#include "components/updater/updater_settings.hpp"

#include <string_view>

#include "support/json_members.hpp"

namespace components {
namespace {

using json = nlohmann::json;

template <class T>
using Read = std::expected<T, support::TextError>;

struct InstallModeName {
  std::string_view name;
  InstallMode mode;
};
constexpr InstallModeName install_mode_names[] = {
    {"basicUi", InstallMode::basic_ui},
    {"quiet", InstallMode::quiet},
    {"passive", InstallMode::passive},
};

// An absent switch reads as false; find_member gives a null pointer when neither spelling is
// present.
Read<bool> read_switch(const json& object, std::string_view name, std::string_view alias) {
  auto member = support::find_member(object, {name, alias});
  if (!member) return std::unexpected(member.error());
  if (*member == nullptr) return false;
  // The error names the camelCase spelling even when the entry used the alias.
  if (!(*member)->is_boolean()) return std::unexpected(support::invalid_type(**member, "a boolean", name));
  return (*member)->get<bool>();
}

Read<std::vector<std::string>> read_strings(const json& value, std::string_view member) {
  // An empty array is accepted and gives an empty list; the first item that is not a string stops
  // the read.
  if (!value.is_array()) return std::unexpected(support::invalid_type(value, "a sequence of strings", member));
  std::vector<std::string> strings;
  for (const auto& item : value) {
    if (!item.is_string()) return std::unexpected(support::invalid_type(item, "a string", member));
    strings.push_back(item.get<std::string>());
  }
  return strings;
}

Read<InstallMode> read_install_mode(const json& value) {
  if (!value.is_string()) return std::unexpected(support::invalid_type(value, "a string", "installMode"));
  const auto& text = value.get_ref<const std::string&>();
  // The names are matched exactly, so "basicui" or "Quiet" is refused.
  for (const auto& [name, mode] : install_mode_names)
    if (text == name) return mode;
  return std::unexpected("unknown variant `" + text + "`, expected one of `basicUi`, `quiet`, `passive`");
}

Read<std::optional<UpdaterWindowsSettings>> read_windows(const json& value) {
  // A null `windows` counts as absent and gives no Windows settings rather than default ones.
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) return std::unexpected(support::invalid_type(value, "a map", "windows"));
  UpdaterWindowsSettings windows;
  auto mode = support::find_member(value, {"installMode", "install-mode"});
  if (!mode) return std::unexpected(mode.error());
  if (*mode != nullptr) {
    auto read = read_install_mode(**mode);
    if (!read) return std::unexpected(read.error());
    windows.install_mode = *read;
  }
  auto arguments = support::find_member(value, {"installerArgs", "installer-args"});
  if (!arguments) return std::unexpected(arguments.error());
  if (*arguments != nullptr) {
    auto read = read_strings(**arguments, "installerArgs");
    if (!read) return std::unexpected(read.error());
    windows.installer_arguments = std::move(*read);
  }
  return windows;
}

Read<UpdaterSettings> read_members(const json& entry) {
  if (!entry.is_object()) return std::unexpected(support::invalid_type(entry, "the updater settings map"));
  UpdaterSettings settings;

  // Endpoints are optional. Each text must parse as an address, and the first bad one ends the
  // read with the parser's error.
  auto endpoints = support::find_member(entry, {"endpoints"});
  if (!endpoints) return std::unexpected(endpoints.error());
  if (*endpoints != nullptr) {
    auto texts = read_strings(**endpoints, "endpoints");
    if (!texts) return std::unexpected(texts.error());
    for (const auto& text : *texts) {
      auto address = support::parse_web_address(text);
      if (!address) return std::unexpected(std::move(address.error()));
      settings.endpoints.push_back(std::move(*address));
    }
  }

  auto pubkey = support::find_member(entry, {"pubkey"});
  if (!pubkey) return std::unexpected(pubkey.error());
  // Only the type is checked here, so a wrong type is reported before later members are read; the
  // value is taken at the end.
  if (*pubkey != nullptr && !(*pubkey)->is_string())
    return std::unexpected(support::invalid_type(**pubkey, "a string", "pubkey"));

  auto windows = support::find_member(entry, {"windows"});
  if (!windows) return std::unexpected(windows.error());
  if (*windows != nullptr) {
    auto read = read_windows(**windows);
    if (!read) return std::unexpected(read.error());
    settings.windows = std::move(*read);
  }

  // Member pointers let one loop fill each bool field from its two spellings.
  struct Switch {
    bool UpdaterSettings::*field;
    std::string_view name;
    std::string_view alias;
  };
  const Switch switches[] = {
      {&UpdaterSettings::dangerous_insecure_transport_protocol, "dangerousInsecureTransportProtocol",
       "dangerous-insecure-transport-protocol"},
      {&UpdaterSettings::dangerous_accept_invalid_certs, "dangerousAcceptInvalidCerts",
       "dangerous-accept-invalid-certs"},
      {&UpdaterSettings::dangerous_accept_invalid_hostnames, "dangerousAcceptInvalidHostnames",
       "dangerous-accept-invalid-hostnames"},
      {&UpdaterSettings::require_signed_version, "requireSignedVersion", "require-signed-version"},
      {&UpdaterSettings::allow_downgrades, "allowDowngrades", "allow-downgrades"},
  };
  for (const auto& [field, name, alias] : switches) {
    auto value = read_switch(entry, name, alias);
    if (!value) return std::unexpected(value.error());
    settings.*field = *value;
  }

  // A missing required member is found once all members have been read.
  if (*pubkey == nullptr) return std::unexpected(support::missing_field("pubkey"));
  settings.pubkey = (*pubkey)->get<std::string>();
  return settings;
}

}  // namespace

std::expected<UpdaterSettings, UpdateError> read_updater_settings(const nlohmann::json& entry) {
  auto settings = read_members(entry);
  if (!settings) return std::unexpected(UpdateError{settings.error()});
  // Only endpoints are checked, and only when the insecure-transport switch is off: an endpoint
  // with the http scheme then fails. The scheme is compared exactly as stored.
  if (!settings->dangerous_insecure_transport_protocol)
    for (const auto& endpoint : settings->endpoints)
      if (endpoint.scheme() != "https")
        return std::unexpected(UpdateError{"The configured updater endpoint must use a secure protocol like `https`."});
  return std::move(*settings);
}

}  // namespace components
