// The update client for one run of the update task, and the check for a newer version
// at the update endpoints.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/updater/available_update.hpp"
#include "support/semantic_version.hpp"

namespace components {

struct UpdateClient {
  UpdaterSettings settings;  // endpoints in settings.endpoints
  support::SemanticVersion current_version;
  std::string target = "windows";  // this program always reports the Windows build
  std::string arch = "x86_64";
  std::optional<std::string> bundle_kind;  // "nsis" when packaged as an NSIS installer
  RequestHeaders headers;                  // none configured by this program
  RequestOptions request_options;
  std::string app_name;
  std::vector<std::string> relaunch_arguments;
  std::function<void()> before_exit;
  std::function<void()> exit_called_off;
  std::filesystem::path executable_path;
  std::filesystem::path extract_path;
};

// What a client is made from; `command_line` begins with the program path, which is
// not a relaunch argument.
struct UpdateClientInputs {
  UpdaterSettings settings;
  std::string app_name;
  support::SemanticVersion current_version;
  std::vector<std::string> command_line;
  std::function<void()> before_exit;
  // Undoes before_exit when the installer could not be started.
  std::function<void()> exit_called_off;
  std::optional<std::string> bundle_kind;
  // See RequestOptions; empty in release builds.
  std::string extra_certificate_authorities;
  // The User-Agent of every request of the check and the download.
  std::string user_agent;
  // Where the running executable lives; empty to ask the operating system.
  std::filesystem::path executable_path;
};

// The most bytes of an update manifest that a check reads: a server that sends more
// (or never ends) fails the check instead of filling the memory.
inline constexpr std::size_t manifest_body_limit = std::size_t{4} << 20;

// Fails with "Updater does not have any endpoints set." for an empty endpoint list,
// with the operating system's message when the executable's path is not found, and
// with "Failed to determine updater package extract path." when it has no parent.
std::expected<UpdateClient, UpdateError> make_update_client(UpdateClientInputs inputs);

// Asks each endpoint in turn for the update manifest and yields the newer version it
// offers for this platform: none when the endpoint answers 204 or the offered version
// is not newer, otherwise the update or the error that ended the check.
std::expected<std::optional<AvailableUpdate>, UpdateError> check_for_newer_version(const UpdateClient& client);

// The endpoint's text with its variables ({{current_version}}, {{target}}, {{arch}},
// {{bundle_type}}, braces as written or percent-encoded) replaced.
std::string expand_endpoint_variables(const std::string& endpoint, const UpdateClient& client);

// The version text with bytes below 0x20, 0x7F, bytes above 0x7F and "+" written as
// "%XX" (upper-case hexadecimal).
std::string encode_version_for_address(std::string_view version);

// Whether `offered` is newer than `current` by the client's version rule.
bool is_newer_version(const support::SemanticVersion& offered, const support::SemanticVersion& current,
                      const UpdaterSettings& settings);

// The platform keys tried in order: "<target>-<arch>-<kind>" (when the kind has a
// name), then "<target>-<arch>".
std::vector<std::string> candidate_platform_keys(const UpdateClient& client);

}  // namespace components
