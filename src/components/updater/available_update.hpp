// What the update component works with: its parsed settings, its errors, and the
// record of a newer version that a check yields.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/text_error.hpp"
#include "support/web_address.hpp"

namespace components {

// The update component's error: only its display text is used by callers.
using UpdateError = support::TextError;

enum class InstallMode { basic_ui, quiet, passive };

struct UpdaterWindowsSettings {
  InstallMode install_mode = InstallMode::passive;
  std::vector<std::string> installer_arguments;
};

// The "updater" entry of the component settings, as checked at set-up.
struct UpdaterSettings {
  std::vector<support::WebAddress> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file; decoded only to verify
  std::optional<UpdaterWindowsSettings> windows;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;

  // The install mode in effect: "passive" unless `windows` says otherwise.
  InstallMode install_mode() const { return windows ? windows->install_mode : InstallMode::passive; }
};

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// Options of the HTTP client used for one request.
struct RequestOptions {
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // A PEM file of certificate authorities trusted for this request; empty for the
  // system's trust only (test builds name their own authority here).
  std::string extra_certificate_authorities;
  // Sent as the User-Agent of the request; the program that uses the updater names it.
  std::string user_agent;
};

struct AvailableUpdate {
  std::string current_version;  // normal semantic-version text, e.g. "0.2.0"
  std::string version;          // the offered version, same form ("v"s removed, build kept)
  std::optional<std::string> pub_date;
  std::optional<std::string> notes;
  support::WebAddress download_url;
  std::string signature;  // base64 of a minisign signature file

  // What the download and installation need from the client that made the check.
  RequestHeaders headers;
  RequestOptions request_options;
  UpdaterSettings settings;
  std::string app_name;
  bool relaunch = true;
  std::vector<std::string> relaunch_arguments;  // the recorded command line without its first item
  std::function<void()> before_exit;
  // Run when the installer could not be started after before_exit: the client goes on.
  std::function<void()> exit_called_off;
};

}  // namespace components
