// What kind of installer a downloaded package is, told from its first bytes.
#pragma once
#include <optional>
#include <span>

namespace components {

enum class InstallerKind { zip_archive, nsis, msi };

// A zip local-file, end-of-directory or spanning marker; "MZ" for an NSIS installer;
// the compound-file signature for an MSI package. None for anything else, and for
// packages of fewer than two bytes.
std::optional<InstallerKind> recognise_installer_kind(std::span<const unsigned char> package);

}  // namespace components
