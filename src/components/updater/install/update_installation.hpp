// Installing an offered update: download, signature check, installer preparation,
// the before-exit hook, and the hand-over to the started installer.
#pragma once
#include <expected>
#include <functional>
#include <span>

#include "components/updater/available_update.hpp"
#include "components/updater/platform/installer_launch.hpp"

namespace components {

// The platform steps the installation ends with; tests replace them.
struct InstallerHandOver {
  // Fails with why the installer did not start.
  std::function<std::expected<void, UpdateError>(const InstallerLaunch&)> start = start_installer;
  std::function<void()> end_process = end_process_for_installer;  // does not return on the real platform
};

// Everything after the download: verifies `package` against the update's signature
// and public key (nothing touches the disk before that has succeeded), writes or
// extracts the installer into a new update folder, runs the before-exit hook, starts
// the installer and ends the process. A failed start removes the update folder and
// returns the error; success returns only when `hand_over.end_process` does.
std::expected<void, UpdateError> install_update_package(const AvailableUpdate& update,
                                                        std::span<const unsigned char> package,
                                                        const InstallerHandOver& hand_over = {});

// Downloads the update's package and installs it. Does not return when the installer
// has been started: the process ends with exit code 0. Otherwise returns the error.
std::expected<void, UpdateError> fetch_and_apply_update(const AvailableUpdate& update,
                                                        const InstallerHandOver& hand_over = {});

}  // namespace components
