/*
 * Installs a downloaded update package in a fixed order. First the minisign signature and the
 * signed version are checked and the package kind is recognised. Then a private update folder
 * receives the installer, written directly or extracted from a zip, and the before-exit hook runs.
 * Last, the hand-over starts the installer and ends the process. Once made, the folder is removed
 * on every failure and kept only after the installer has started. fetch_and_apply_update puts the
 * download in front of all this.
 */
#include "components/updater/install/update_installation.hpp"

#include <string>
#include <system_error>

#include "components/updater/install/installer_kind.hpp"
#include "components/updater/install/installer_parameters.hpp"
#include "components/updater/install/package_files.hpp"
#include "components/updater/install/temporary_folder.hpp"
#include "components/updater/install/update_download.hpp"
#include "components/updater/install/zip_package.hpp"
#include "components/updater/verify/minisign.hpp"
#include "components/updater/verify/signed_version.hpp"

namespace components {
namespace {

std::expected<void, UpdateError> verify_package(const AvailableUpdate& update, std::span<const unsigned char> package) {
  const auto key = parse_minisign_public_key(update.settings.pubkey);
  if (!key) return std::unexpected(key.error());
  const auto signature = parse_minisign_signature(update.signature);
  if (!signature) return std::unexpected(signature.error());
  if (auto verified = verify_minisign_signature(*key, *signature, package); !verified) return verified;
  // With the bytes verified, the version in the signature's trusted comment is checked against the
  // offered version, as require_signed_version settles.
  return check_signed_version(signature->trusted_comment, update.version, update.settings.require_signed_version);
}

// The whole package in one piece, into a file that must not exist yet.
std::expected<void, UpdateError> write_installer_file(const std::filesystem::path& path,
                                                      std::span<const unsigned char> package) {
  // refuse fails if anything is at the path, so an existing file or link is never overwritten.
  auto file = PrivateFile::open(path, PrivateFile::Existing::refuse);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write_all(package); !written) return written;
  // The close result is returned, so an error reported only at close still fails the step.
  return file->close();
}

std::string installer_file_name(const AvailableUpdate& update, InstallerKind kind) {
  // For app "demo" and version "1.2.0", this gives demo-1.2.0-installer.msi for MSI and
  // demo-1.2.0-installer.exe for NSIS.
  return update.app_name + "-" + update.version + "-installer" + (kind == InstallerKind::msi ? ".msi" : ".exe");
}

// Writes or extracts the installer into `folder`; where it is and what kind it is.
std::expected<FoundInstaller, UpdateError> place_installer(const AvailableUpdate& update,
                                                           std::span<const unsigned char> package, InstallerKind kind,
                                                           const std::filesystem::path& folder) {
  if (kind == InstallerKind::zip_archive) {
    if (auto extracted = extract_zip_package(package, folder); !extracted) return std::unexpected(extracted.error());
    // A zip's installer and its kind come from searching the extracted folder, not from the zip
    // itself.
    return find_installer_in_folder(folder);
  }
  FoundInstaller installer{folder / installer_file_name(update, kind), kind};
  if (auto written = write_installer_file(installer.path, package); !written) return std::unexpected(written.error());
  return installer;
}

InstallerLaunch describe_launch(const AvailableUpdate& update, const FoundInstaller& installer) {
  const auto& windows = update.settings.windows;
  // Installer arguments come only from the Windows settings; without them the span is empty.
  const InstallerParameterInputs inputs{
      .install_mode = update.settings.install_mode(),
      .installer_arguments =
          windows ? std::span<const std::string>(windows->installer_arguments) : std::span<const std::string>(),
      .relaunch = update.relaunch,
      .relaunch_arguments = update.relaunch_arguments,
  };
  // An MSI package is opened by msiexec, with the package path among its parameters; an NSIS
  // installer is started itself.
  if (installer.kind == InstallerKind::msi) {
    const auto system_root = system_root_folder();
    return {msiexec_file(system_root), msi_parameters(installer.path.string(), inputs)};
  }
  return {installer.path.string(), nsis_parameters(inputs)};
}

}  // namespace

std::expected<void, UpdateError> install_update_package(const AvailableUpdate& update,
                                                        std::span<const unsigned char> package,
                                                        const InstallerHandOver& hand_over) {
  if (auto verified = verify_package(update, package); !verified) return verified;

  const auto kind = recognise_installer_kind(package);
  if (!kind) return std::unexpected(UpdateError{"invalid updater binary format"});

  // The folder is made only after verification, so nothing is written for a package that fails its
  // checks. Every return before keep removes it.
  auto folder = make_update_folder(update.app_name, update.version);
  if (!folder) return std::unexpected(folder.error());
  const auto installer = place_installer(update, package, *kind, folder->path());
  if (!installer) return std::unexpected(installer.error());

  // The hook runs before the installer is started.
  if (update.before_exit) update.before_exit();

  if (auto started = hand_over.start(describe_launch(update, *installer)); !started) {
    // The client goes on running: it takes back what the clean-up let go.
    if (update.exit_called_off) update.exit_called_off();
    return started;
  }
  folder->keep();  // the installer runs from it now
  hand_over.end_process();
  return {};
}

std::expected<void, UpdateError> fetch_and_apply_update(const AvailableUpdate& update,
                                                        const InstallerHandOver& hand_over) {
  const auto package = download_update_package(update);
  if (!package) return std::unexpected(package.error());
  // The downloaded text is viewed in place as unsigned bytes; package stays alive until
  // install_update_package returns.
  const auto bytes = std::as_bytes(std::span(*package));
  return install_update_package(update, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
                                hand_over);
}

}  // namespace components
