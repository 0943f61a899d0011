// Where the framework gets the embedded content it serves at its local origin.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

// The framework's own scheme, under which it serves the embedded content.
inline constexpr std::string_view internal_scheme = "embed";

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The decompressed content of `key` as a new buffer; none when the key is unknown
  // or its stored bytes do not decompress.
  virtual std::optional<std::vector<std::uint8_t>> fetch_asset(std::string_view key) const = 0;
  // Every entry as (key, stored bytes), the stored bytes still compressed.
  virtual std::vector<std::pair<std::string_view, std::basic_string_view<std::uint8_t>>> list_assets() const = 0;
  // Content-security hashes for a page: the global list, then the page's own.
  virtual std::vector<std::string> asset_content_hashes(std::string_view key) const = 0;
};

// A request at the local origin: its address is cut at the first "?" or "#", and the
// path after the origin is tried as itself ("" standing for "index.html"), then with
// ".html", then with "/index.html", then "index.html" alone. The answer tells which key
// answered, and its content.
struct LocalAsset {
  std::string key;
  std::vector<std::uint8_t> content;
};
std::optional<LocalAsset> find_local_asset(const AssetProvider& assets, std::string_view path);

// The content type the local origin serves a key with, told by its extension;
// "application/octet-stream" for an unknown one.
std::string_view asset_content_type(std::string_view key);

}  // namespace framework
