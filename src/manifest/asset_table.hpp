// The embedded frontend assets: key -> brotli stream of the file, made at build time
// from splash/. Served through an asset provider that decompresses on every fetch.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "framework/asset_provider.hpp"

namespace oltrevan::manifest {

struct AssetEntry {
  std::string_view key;  // "/"-rooted path, case-sensitive
  std::span<const unsigned char> stored;
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> global_content_hashes;  // empty: no content security policy
};

// The generated table (one entry, "/index.html").
const std::span<const AssetEntry> asset_table_entries();
AssetTable asset_table();

// Wraps a table as the provider the framework serves from.
std::shared_ptr<const framework::AssetProvider> make_asset_provider(AssetTable table);

}  // namespace oltrevan::manifest
