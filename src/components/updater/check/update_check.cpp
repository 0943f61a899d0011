/*
 * Builds the update client from its inputs and runs the check. Each configured endpoint, with its
 * variables expanded, is asked in turn for a manifest, and the first one that reads wins. Its
 * version is then compared with the running one. select_package picks the download by the client's
 * platform keys, and the result copies the client's options and callbacks for the download and
 * relaunch that follow.
 */
#include "components/updater/check/update_check.hpp"

#include "components/updater/check/http_client.hpp"
#include "components/updater/check/update_manifest.hpp"
#include "framework/system_process.hpp"
#include "support/json_members.hpp"
#include "support/text_replace.hpp"

namespace components {
namespace {

// Copies from the borrowed client and moves only from the manifest and package, which it owns.
AvailableUpdate make_available_update(const UpdateClient& client, UpdateManifest manifest, PackageLocation package) {
  AvailableUpdate update;
  update.current_version = client.current_version.to_string();
  update.version = manifest.version.to_string();
  update.pub_date = std::move(manifest.pub_date);
  update.notes = std::move(manifest.notes);
  update.download_url = std::move(package.url);
  update.signature = std::move(package.signature);
  update.headers = client.headers;  // as configured: the download adds its own Accept
  update.request_options = client.request_options;
  update.settings = client.settings;
  update.app_name = client.app_name;
  update.relaunch = true;
  update.relaunch_arguments = client.relaunch_arguments;
  update.before_exit = client.before_exit;
  update.exit_called_off = client.exit_called_off;
  return update;
}

}  // namespace

std::expected<UpdateClient, UpdateError> make_update_client(UpdateClientInputs inputs) {
  if (inputs.settings.endpoints.empty())
    return std::unexpected(UpdateError{"Updater does not have any endpoints set."});
  std::filesystem::path executable = inputs.executable_path;
  if (executable.empty()) {
    auto own = framework::system::own_executable_path();
    if (!own) return std::unexpected(std::move(own.error()));
    executable = std::move(*own);
  }
  // The package is extracted beside the executable. A bare file name such as "app.exe" has no
  // parent, so it fails here.
  std::filesystem::path extract_path = executable.parent_path();
  if (extract_path.empty()) return std::unexpected(UpdateError{"Failed to determine updater package extract path."});

  UpdateClient client;
  // The two dangerous flags are read here, before settings is moved into the client. Swapping
  // these steps would read a moved-from object.
  client.request_options = RequestOptions{
      .accept_invalid_certs = inputs.settings.dangerous_accept_invalid_certs,
      .accept_invalid_hostnames = inputs.settings.dangerous_accept_invalid_hostnames,
      .extra_certificate_authorities = std::move(inputs.extra_certificate_authorities),
      .user_agent = std::move(inputs.user_agent),
  };
  client.settings = std::move(inputs.settings);
  client.current_version = std::move(inputs.current_version);
  client.bundle_kind = std::move(inputs.bundle_kind);
  client.app_name = std::move(inputs.app_name);
  // The first element is the program path, so "app.exe --minimized" relaunches with just
  // "--minimized". An empty command line leaves no arguments rather than stepping past its end.
  if (!inputs.command_line.empty())
    client.relaunch_arguments.assign(inputs.command_line.begin() + 1, inputs.command_line.end());
  client.before_exit = std::move(inputs.before_exit);
  client.exit_called_off = std::move(inputs.exit_called_off);
  client.executable_path = std::move(executable);
  client.extract_path = std::move(extract_path);
  return client;
}

// Each byte to encode is split into its high and low four bits, which index the hex digits. For
// example, "1.0.0+build" becomes "1.0.0%2Bbuild".
std::string encode_version_for_address(std::string_view version) {
  constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : version) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '+') {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xf];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string expand_endpoint_variables(const std::string& endpoint, const UpdateClient& client) {
  const std::string version = encode_version_for_address(client.current_version.to_string());
  const std::string kind = client.bundle_kind.value_or("unknown");
  std::string text = endpoint;
  text = support::replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  text = support::replace_all(text, "%7B%7Btarget%7D%7D", client.target);
  text = support::replace_all(text, "%7B%7Barch%7D%7D", client.arch);
  text = support::replace_all(text, "%7B%7Bbundle_type%7D%7D", kind);
  text = support::replace_all(text, "{{current_version}}", version);
  text = support::replace_all(text, "{{target}}", client.target);
  text = support::replace_all(text, "{{arch}}", client.arch);
  text = support::replace_all(text, "{{bundle_type}}", kind);
  return text;
}

bool is_newer_version(const support::SemanticVersion& offered, const support::SemanticVersion& current,
                      const UpdaterSettings& settings) {
  // With allow_downgrades, any version other than the current one counts, so 1.0.0 offered to
  // 1.2.0 is taken. Otherwise only a greater version counts.
  auto order = support::compare_versions(offered, current);
  return settings.allow_downgrades ? order != 0 : order > 0;
}

std::vector<std::string> candidate_platform_keys(const UpdateClient& client) {
  std::vector<std::string> keys;
  // With kind "nsis" and the defaults, this gives "windows-x86_64-nsis" then "windows-x86_64".
  // Without a kind, only the second is given.
  if (client.bundle_kind) keys.push_back(client.target + "-" + client.arch + "-" + *client.bundle_kind);
  keys.push_back(client.target + "-" + client.arch);
  return keys;
}

std::expected<std::optional<AvailableUpdate>, UpdateError> check_for_newer_version(const UpdateClient& client) {
  RequestHeaders headers = client.headers;
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");

  std::optional<UpdateError> last_error;
  std::optional<UpdateManifest> manifest;
  // A transport failure or an unreadable manifest is remembered, and the next endpoint is tried. A
  // status outside 200 to 299 is skipped without touching the remembered error. An address that
  // does not parse, an unreadable or oversized body, or a body that is not JSON ends the check at
  // once.
  for (const auto& endpoint : client.settings.endpoints) {
    auto address = support::parse_web_address(expand_endpoint_variables(endpoint.href(), client));
    if (!address) return std::unexpected(std::move(address.error()));

    auto http = HttpClient::build(client.request_options);
    if (!http) return std::unexpected(std::move(http.error()));
    auto response =
        http->get(*address, headers, BodyRules{.limit = manifest_body_limit, .reserve_announced_length = false});
    if (!response) {
      last_error = std::move(response.error());
      continue;
    }
    if (response->status < 200 || response->status > 299) continue;
    // 204 settles the check as no update, before any later endpoint is asked.
    if (response->status == 204) return std::nullopt;

    if (!response->body) return std::unexpected(std::move(response->body.error()));
    auto document = support::parse_json_marking_duplicates(*response->body);
    if (!document)
      return std::unexpected(UpdateError{"error decoding response body: " + document.error().display_text()});

    auto read = read_update_manifest(*document);
    if (!read) {
      last_error = read.error();
      continue;
    }
    // A manifest from a later endpoint clears the error of an earlier one.
    last_error.reset();
    manifest = std::move(*read);
    break;
  }

  // A remembered error wins even when the last endpoint only answered outside 200 to 299. The
  // generic message is left for endpoints that all answered that way.
  if (last_error) return std::unexpected(*last_error);
  if (!manifest) return std::unexpected(UpdateError{"Could not fetch a valid release JSON from the remote"});
  // A version that is not newer returns none before any package is looked up, so a missing
  // platform entry is an error only when an update is offered.
  if (!is_newer_version(manifest->version, client.current_version, client.settings)) return std::nullopt;

  auto package = select_package(*manifest, candidate_platform_keys(client));
  if (!package) return std::unexpected(package.error());
  return make_available_update(client, std::move(*manifest), std::move(*package));
}

}  // namespace components
