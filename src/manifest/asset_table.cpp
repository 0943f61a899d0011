/*
 * Serves the embedded asset table to the framework. A fetch scans the entries for an exact key
 * match and brotli-decompresses that entry each time, caching nothing; listing hands out the
 * stored compressed bytes as they are. The provider copies the table, which holds only spans, so
 * the generated data it points into must outlive it.
 */
#include "manifest/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace oltrevan::manifest {
namespace {

std::optional<std::vector<std::uint8_t>> decompress(std::span<const unsigned char> stream) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  BrotliDecoderResult result;
  // Drains output 4096 bytes at a time, appending what each call wrote; it loops only while the
  // decoder has more output pending, so a truncated stream stops with a needs-more-input result
  // and fails the check below.
  do {
    std::uint8_t chunk[4096];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // The decoder is destroyed before the result check, so it is freed on failure as well.
  BrotliDecoderDestroyInstance(decoder);
  // A stream must end exactly where its bytes end.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

class BrotliAssetProvider final : public framework::AssetProvider {
 public:
  explicit BrotliAssetProvider(AssetTable table) : table_(table) {}

  std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const override {
    auto entry = std::find_if(table_.entries.begin(), table_.entries.end(),
                              [&](const AssetEntry& e) { return e.key == key; });
    if (entry == table_.entries.end()) return std::nullopt;
    // A corrupt stream yields nullopt, the same as an unknown key.
    return decompress(entry->stored);
  }

  std::vector<std::pair<std::string_view, std::basic_string_view<std::uint8_t>>> list_assets() const override {
    std::vector<std::pair<std::string_view, std::basic_string_view<std::uint8_t>>> all;
    for (const AssetEntry& e : table_.entries) all.emplace_back(e.key, std::basic_string_view<std::uint8_t>(e.stored.data(), e.stored.size()));
    return all;
  }

  std::vector<std::string> asset_content_hashes(std::string_view) const override {
    // The global list, then the page's own: both empty, no content security policy.
    return {table_.global_content_hashes.begin(), table_.global_content_hashes.end()};
  }

 private:
  AssetTable table_;
};

}  // namespace

AssetTable asset_table() { return AssetTable{asset_table_entries(), {}}; }

std::shared_ptr<const framework::AssetProvider> make_asset_provider(AssetTable table) {
  return std::make_shared<BrotliAssetProvider>(table);
}

}  // namespace oltrevan::manifest
