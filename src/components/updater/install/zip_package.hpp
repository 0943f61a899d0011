// Update packages that arrive as zip archives: extracted whole into the update folder,
// then the installer is looked up in the folder's listing.
#pragma once
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "components/updater/available_update.hpp"
#include "components/updater/install/installer_kind.hpp"

namespace components {

// False for a name that would leave the folder it is extracted into: an absolute name
// ("/" or "\" first), one with a drive letter, or one with a ".." part between "/" or
// "\" separators.
bool is_contained_entry_name(std::string_view name);

// Extracts every entry of `archive` into `folder`. An archive with any entry whose
// name is not contained is refused whole, before anything is written. Symbolic-link
// entries are skipped; "\" separates folders like "/".
std::expected<void, UpdateError> extract_zip_package(std::span<const unsigned char> archive,
                                                     const std::filesystem::path& folder);

struct FoundInstaller {
  std::filesystem::path path;
  InstallerKind kind = InstallerKind::nsis;
};

// The first item of the folder's listing, in the order the system gives it, whose
// extension is exactly "exe" (an NSIS installer) or "msi" (an MSI package).
std::expected<FoundInstaller, UpdateError> find_installer_in_folder(const std::filesystem::path& folder);

}  // namespace components
