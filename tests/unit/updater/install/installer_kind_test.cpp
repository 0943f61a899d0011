/*
 * Checks recognise_installer_kind on byte prefixes. Each kind is recognised from its leading bytes
 * whether or not more bytes follow. Empty input, input shorter than a full prefix, bytes in
 * another order and unrelated headers give no kind.
 */
#include "components/updater/install/installer_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using components::InstallerKind;
using components::recognise_installer_kind;

TEST(InstallerKind, FromTheFirstBytes) {
  struct Case {
    std::vector<unsigned char> bytes;
    std::optional<InstallerKind> kind;
  };
  // The fourth zip case is a four-byte lead followed by the first case's four bytes; the same
  // input one byte short gives none.
  const std::vector<Case> cases{
      {{0x50, 0x4B, 0x03, 0x04}, InstallerKind::zip_archive},
      {{0x50, 0x4B, 0x05, 0x06, 0x00}, InstallerKind::zip_archive},
      {{0x50, 0x4B, 0x07, 0x08}, InstallerKind::zip_archive},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, InstallerKind::zip_archive},
      {{0x4D, 0x5A}, InstallerKind::nsis},
      {{0x4D, 0x5A, 0x90, 0x00}, InstallerKind::nsis},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, InstallerKind::msi},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00}, InstallerKind::msi},
      {{}, std::nullopt},
      {{0x4D}, std::nullopt},
      {{0x5A, 0x4D}, std::nullopt},
      {{0x50, 0x4B}, std::nullopt},
      {{0x50, 0x4B, 0x03}, std::nullopt},
      {{0x50, 0x4B, 0x01, 0x02}, std::nullopt},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03}, std::nullopt},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, std::nullopt},
      {{0x7F, 'E', 'L', 'F'}, std::nullopt},
      {{'#', '!', '/', 'b'}, std::nullopt},
  };
  // An index loop, so a failure names the case by its position.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(recognise_installer_kind(cases[i].bytes), cases[i].kind) << "case " << i;
}

}  // namespace
