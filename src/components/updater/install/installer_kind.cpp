/*
 * Recognises a package's installer kind by comparing its leading bytes with a fixed table of
 * signatures, each tied to one kind. The table is walked in order, and the first signature the
 * package begins with decides the kind.
 */
#include "components/updater/install/installer_kind.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace components {
namespace {

// One entry of the table: the bytes a package must start with, and the kind it then is.
struct Signature {
  std::span<const unsigned char> first_bytes;
  InstallerKind kind;
};

constexpr std::array<unsigned char, 4> zip_local_file{0x50, 0x4B, 0x03, 0x04};
constexpr std::array<unsigned char, 4> zip_empty_archive{0x50, 0x4B, 0x05, 0x06};
constexpr std::array<unsigned char, 4> zip_spanned{0x50, 0x4B, 0x07, 0x08};
constexpr std::array<unsigned char, 8> zip_spanned_single{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04};
constexpr std::array<unsigned char, 2> windows_executable{0x4D, 0x5A};
constexpr std::array<unsigned char, 8> compound_file{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

constexpr std::array<Signature, 6> signatures{{
    {zip_local_file, InstallerKind::zip_archive},
    {zip_empty_archive, InstallerKind::zip_archive},
    {zip_spanned, InstallerKind::zip_archive},
    {zip_spanned_single, InstallerKind::zip_archive},
    {windows_executable, InstallerKind::nsis},
    {compound_file, InstallerKind::msi},
}};

}  // namespace

std::optional<InstallerKind> recognise_installer_kind(std::span<const unsigned char> package) {
  for (const auto& signature : signatures) {
    // A package shorter than a signature skips that signature rather than being compared past its
    // end.
    if (package.size() >= signature.first_bytes.size() &&
        std::equal(signature.first_bytes.begin(), signature.first_bytes.end(), package.begin()))
      return signature.kind;
  }
  return std::nullopt;
}

}  // namespace components
