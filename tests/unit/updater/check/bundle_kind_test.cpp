#include "components/updater/check/bundle_kind.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using components::bundle_kind_from_marker;

TEST(BundleKind, MarkerCharactersMapToKindNames) {
  struct Case {
    std::string marker;
    std::optional<std::string_view> kind;
  };
  const std::string prefix(components::bundle_kind_marker_prefix);
  const Case cases[] = {
      {prefix + "DEB", "deb"},
      {prefix + "RPM", "rpm"},
      {prefix + "APP", "appimage"},
      {prefix + "PAC", std::nullopt},
      {prefix + "MSI", "msi"},
      {prefix + "NSS", "nsis"},
      {prefix + "___", std::nullopt},
      {prefix + "nss", std::nullopt},
      {prefix + "NS", std::nullopt},    // 26 bytes
      {prefix + "NSSS", std::nullopt},  // 28 bytes
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bundle_kind_from_marker(c.marker), c.kind) << c.marker;
}

TEST(BundleKind, PrefixIsTwentyFourBytes) { EXPECT_EQ(components::bundle_kind_marker_prefix.size(), 24u); }

TEST(BundleKind, AnUnpackagedExecutableHasNoKind) {
  // This test program is not run through the packaging step.
  EXPECT_EQ(components::current_bundle_kind(), std::nullopt);
}

TEST(BundleKind, TheBuiltClientCarriesTheNsisMarker) {
  const std::filesystem::path client = std::filesystem::path(OLTREVAN_BINARY_DIR) / "src" / "oltrevan-desktop";
  if (!std::filesystem::exists(client)) GTEST_SKIP() << "the client is not built in " << client;
  std::string bytes(std::filesystem::file_size(client), '\0');
  std::ifstream(client, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::string prefix(components::bundle_kind_marker_prefix);
  EXPECT_NE(bytes.find(prefix + "NSS" + '\0'), std::string::npos);
  EXPECT_EQ(bytes.find(prefix + "___"), std::string::npos);
}

}  // namespace
