// How the local origin maps a request to an asset and a content type.
#include <gtest/gtest.h>

#include <map>

#include "framework/asset_provider.hpp"

namespace {

// Serves assets from an in-memory map, so each lookup case controls exactly which keys exist;
// listing and content hashes are left empty because the lookups here do not need them.
class MapAssets final : public framework::AssetProvider {
 public:
  // The transparent comparator lets `find` take the `string_view` key directly, without building a
  // `std::string` first.
  std::map<std::string, std::string, std::less<>> files;
  // Copies the stored text into bytes, or gives nothing when the key is absent, which is how
  // `find_local_asset` learns that a candidate key is missing.
  std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const override {
    auto found = files.find(key);
    if (found == files.end()) return std::nullopt;
    return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
  }
  std::vector<std::pair<std::string_view, std::basic_string_view<std::uint8_t>>> list_assets() const override {
    return {};
  }
  std::vector<std::string> asset_content_hashes(std::string_view) const override { return {}; }
};

struct LookupCase {
  std::string path;
  std::string key;
};

class LocalAssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LocalAssetLookup, TellsWhichKeyAnswered) {
  MapAssets assets;
  assets.files = {{"/index.html", "root"}, {"/about.html", "about"}, {"/docs/index.html", "docs"}, {"/app.js", "js"}};
  // Checks both which key answered and that the content is that key's own text.
  auto found = framework::find_local_asset(assets, GetParam().path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->key, GetParam().key);
  EXPECT_EQ(std::string(found->content.begin(), found->content.end()), assets.files[GetParam().key]);
}

// Expected mapping: an empty path or "/" answers with "/index.html", and "/about" gains ".html".
// "/docs" answers with its folder's index. The query and fragment are dropped before lookup. An
// unknown deep path falls back to the root index.
INSTANTIATE_TEST_SUITE_P(Paths, LocalAssetLookup,
                         ::testing::Values(LookupCase{"", "/index.html"}, LookupCase{"/", "/index.html"},
                                           LookupCase{"/about", "/about.html"}, LookupCase{"/docs", "/docs/index.html"},
                                           LookupCase{"/app.js?v=2", "/app.js"}, LookupCase{"/app.js#x", "/app.js"},
                                           LookupCase{"/missing/deep/path", "/index.html"}));

// With no "/index.html" there is nothing to fall back to, so an unknown path finds nothing.
TEST(LocalAssetLookup, NothingFoundWithoutAnIndex) {
  MapAssets assets;
  assets.files = {{"/app.js", "js"}};
  EXPECT_FALSE(framework::find_local_asset(assets, "/other"));
}

TEST(AssetContentType, FollowsTheExtension) {
  // The extension matches without regard to case, and a dot in a folder name, as in
  // "/dir.v2/file", does not count as an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/INDEX.HTML", "text/html"},
      {"/app.js", "text/javascript"},        {"/style.css", "text/css"},
      {"/logo.svg", "image/svg+xml"},        {"/data.json", "application/json"},
      {"/blob", "application/octet-stream"}, {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(framework::asset_content_type(key), type) << key;
}

}  // namespace
