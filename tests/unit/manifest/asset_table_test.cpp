/*
 * Tests the built-in asset table. The splash source must match the expected text once its start
 * address is swapped, the table holds one compressed entry that fetch_asset decompresses exactly,
 * and lookups are exact. Damaged streams yield nothing, and find_local_asset falls back to the
 * index page. expected_page builds the reference text from this build's start address, and
 * RecordingProvider logs keys to show the order in which find_local_asset tries candidates.
 */
#include "manifest/asset_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "maker_values.hpp"

namespace {

using oltrevan::manifest::AssetEntry;
using oltrevan::manifest::AssetTable;

// Copies the bytes one per char so pages compare as text.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The page as the product ships it, with this build's start address in its script.
// It goes on only once loaded and a frame of it is painted: a page that navigates before
// its first frame leaves the previous page on screen while the next one is slow to answer.
std::string expected_page() {
  // Every line ends in CR LF, and the build's start address is spliced into the script, so the
  // text depends on the build.
  std::string page =
      "<!doctype html>\r\n"
      "<html lang=\"pt-BR\">\r\n"
      "<head><meta charset=\"utf-8\"><title>Oltrevan</title>\r\n"
      "<style>html,body{margin:0;height:100%;background:#0b0e14;color:#e6e9ef;font:14px -apple-system,Segoe "
      "UI,sans-serif;display:flex;align-items:center;justify-content:center}</style>\r\n"
      "</head>\r\n"
      "<body><div>Carregando a plataforma Oltrevan\xE2\x80\xA6</div>\r\n"
      "<script>const goOn = () => location.replace(\"" +
      std::string(oltrevan::maker::start_address) +
      "\"); addEventListener(\"load\", () => document.hidden ? goOn() : "
      "requestAnimationFrame(() => requestAnimationFrame(goOn)));</script>\r\n"
      "</body>\r\n"
      "</html>\r\n";
  return page;
}

TEST(SplashPage, SourceFileIsTheProductPage) {
  std::ifstream file(std::string(OLTREVAN_SOURCE_DIR) + "/splash/index.html", std::ios::binary);
  std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string product = expected_page();
  // The checked-in source holds a fixed start address. Replacing the build's address with it makes
  // the two texts comparable.
  product.replace(product.find(oltrevan::maker::start_address), oltrevan::maker::start_address.size(),
                  "https://app.oltrevan.com.br");
  EXPECT_EQ(source, product);
}

TEST(AssetTable, HoldsOneCompressedPage) {
  auto provider = oltrevan::manifest::make_asset_provider(oltrevan::manifest::asset_table());
  auto listed = provider->list_assets();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].first, "/index.html");
  // Stored bytes are the brotli stream, not the page.
  std::string stored(listed[0].second.begin(), listed[0].second.end());
  EXPECT_NE(stored, expected_page());
  // The stored bytes both differ from the page and are shorter than it, which shows the entry
  // holds the compressed form.
  EXPECT_LT(stored.size(), expected_page().size());
}

TEST(AssetTable, FetchDecompressesThePageExactly) {
  auto provider = oltrevan::manifest::make_asset_provider(oltrevan::manifest::asset_table());
  auto page = provider->fetch_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(bytes_text(*page), expected_page());
  // Nine lines, each ended by CR LF.
  std::string text = bytes_text(*page);
  std::size_t lines = 0;
  // Each search resumes two bytes past the last match, so one CR LF is never counted twice.
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 9u);
}

TEST(AssetTable, LookupIsExactAndCaseSensitive) {
  auto provider = oltrevan::manifest::make_asset_provider(oltrevan::manifest::asset_table());
  // Only the exact key matches. No leading slash is added, case is not folded, and no suffix or
  // trailing slash is trimmed.
  for (const char* key : {"index.html", "/Index.html", "/index.htm", "/index.html/", "", "/"})
    EXPECT_FALSE(provider->fetch_asset(key).has_value()) << key;
}

TEST(AssetTable, HasNoContentHashes) {
  auto provider = oltrevan::manifest::make_asset_provider(oltrevan::manifest::asset_table());
  EXPECT_TRUE(provider->asset_content_hashes("/index.html").empty());
  EXPECT_TRUE(provider->asset_content_hashes("/other").empty());
}

TEST(AssetTable, CorruptStreamYieldsNothing) {
  // These bytes are not a valid compressed stream, so both the direct fetch and the fallback
  // search come back empty.
  static constexpr unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x13, 0x37};
  static const AssetEntry entries[] = {{"/index.html", {garbage, sizeof garbage}}};
  auto provider = oltrevan::manifest::make_asset_provider(AssetTable{entries, {}});
  EXPECT_FALSE(provider->fetch_asset("/index.html").has_value());
  EXPECT_FALSE(framework::find_local_asset(*provider, "/").has_value());
}

TEST(AssetTable, TruncatedStreamYieldsNothing) {
  auto real = oltrevan::manifest::asset_table_entries()[0].stored;
  // The copy is static so its bytes outlive the static entries that point into it. Dropping the
  // last three bytes leaves an incomplete stream.
  static std::vector<unsigned char> cut;
  cut.assign(real.begin(), real.end() - 3);
  static const AssetEntry entries[] = {{"/index.html", {cut.data(), cut.size()}}};
  auto provider = oltrevan::manifest::make_asset_provider(AssetTable{entries, {}});
  EXPECT_FALSE(provider->fetch_asset("/index.html").has_value());
}

TEST(LocalAssets, EveryPathEndsAtTheSplashPage) {
  auto provider = oltrevan::manifest::make_asset_provider(oltrevan::manifest::asset_table());
  // Every path falls back to the one stored page, including query-bearing, fragment-bearing and
  // percent-encoded ones.
  for (const char* path : {"", "/", "/index.html", "/index", "/x", "/a/b/c", "/index.html?x=1", "/?q#frag",
                           "/deep/path/page.html#top", "/index#", "/%2e%2e/secret"}) {
    auto page = framework::find_local_asset(*provider, path);
    ASSERT_TRUE(page.has_value()) << path;
    EXPECT_EQ(bytes_text(page->content), expected_page()) << path;
  }
}

// A provider that records every key asked for, to show the order of candidates.
class RecordingProvider final : public framework::AssetProvider {
 public:
  explicit RecordingProvider(std::string present) : present_(std::move(present)) {}
  // Logs each key before answering, so asked shows every candidate tried, including the one found.
  std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const override {
    asked.emplace_back(key);
    if (key == present_) return std::vector<std::uint8_t>{'o', 'k'};
    return std::nullopt;
  }
  std::vector<std::pair<std::string_view, std::basic_string_view<std::uint8_t>>> list_assets() const override {
    return {};
  }
  std::vector<std::string> asset_content_hashes(std::string_view) const override { return {}; }
  mutable std::vector<std::string> asked;

 private:
  std::string present_;
};

TEST(LocalAssets, CandidatesAreTriedInOrder) {
  struct Row {
    const char* path;
    const char* present;
    std::vector<std::string> asked;
  };
  // Candidates come in order: the path with query and fragment cut, then with .html, then as a
  // directory's index.html, then /index.html. The search stops at the first hit. For example,
  // /docs?x#y tries /docs and /docs.html before finding /docs/index.html, and an empty path goes
  // straight to /index.html.
  const Row rows[] = {
      {"/about", "/about", {"/about"}},
      {"/about", "/about.html", {"/about", "/about.html"}},
      {"/docs?x#y", "/docs/index.html", {"/docs", "/docs.html", "/docs/index.html"}},
      {"/nothing", "/index.html", {"/nothing", "/nothing.html", "/nothing/index.html", "/index.html"}},
      {"", "/index.html", {"/index.html"}},
      {"/missing", "/elsewhere", {"/missing", "/missing.html", "/missing/index.html", "/index.html"}},
  };
  for (const Row& row : rows) {
    RecordingProvider provider(row.present);
    auto found = framework::find_local_asset(provider, row.path);
    // Only the row whose present key is never a candidate finds nothing, yet it still tries all
    // four candidates.
    EXPECT_EQ(found.has_value(), std::string(row.present) != "/elsewhere") << row.path;
    EXPECT_EQ(provider.asked, row.asked) << row.path;
  }
}

}  // namespace
