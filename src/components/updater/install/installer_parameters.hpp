// The parameter texts the installers are started with, and the two quoting rules for
// the arguments the application is relaunched with afterwards.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "components/updater/available_update.hpp"

namespace components {

// Quoted when empty or holding a space, a tab or "/"; double quotes escaped with a
// backslash, and backslashes doubled where they stand before a double quote.
std::string encode_nsis_argument(std::string_view argument);

// Empty becomes four double quotes; with a space or a double quote it is wrapped in
// doubled quotes (a "-name=value" argument only around its value), its own double
// quotes written as four.
std::string encode_msi_argument(std::string_view argument);

struct InstallerParameterInputs {
  InstallMode install_mode = InstallMode::passive;
  std::span<const std::string> installer_arguments;
  bool relaunch = true;
  std::span<const std::string> relaunch_arguments;
};

// Mode switch, "/UPDATE", then "/R" (not in basic-UI mode), "/ARGS" and the relaunch
// arguments when relaunching, then the configured installer arguments.
std::string nsis_parameters(const InstallerParameterInputs& inputs);

// "/i", the quoted package path, mode switch, "/promptrestart", the configured
// installer arguments, then "AUTOLAUNCHAPP=True" and "LAUNCHAPPARGS=..." when relaunching.
std::string msi_parameters(std::string_view package_path, const InstallerParameterInputs& inputs);

// The file that opens an MSI package: msiexec under the system root, or found by name.
std::string msiexec_file(std::optional<std::string_view> system_root);

}  // namespace components
