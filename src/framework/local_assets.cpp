/*
 * Resolves a request path to a bundled asset and names its content type. find_local_asset tries a
 * few key forms and returns the first the provider has, falling back to the root index.
 * asset_content_type reads the key's last extension against a fixed table.
 */
#include <algorithm>

#include "framework/asset_provider.hpp"

namespace framework {
namespace {

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Extensions are kept lowercase with their dot, since the lookup lowercases only the key's side.
constexpr ContentType content_types[] = {
    {".html", "text/html"},      {".htm", "text/html"},         {".js", "text/javascript"},
    {".mjs", "text/javascript"}, {".css", "text/css"},          {".json", "application/json"},
    {".svg", "image/svg+xml"},   {".png", "image/png"},         {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},     {".gif", "image/gif"},         {".webp", "image/webp"},
    {".ico", "image/x-icon"},    {".woff", "font/woff"},        {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},        {".wasm", "application/wasm"}, {".txt", "text/plain"},
};

}  // namespace

std::optional<LocalAsset> find_local_asset(const AssetProvider& assets, std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string p(path);
  // For "/docs?x=1", p is "docs", and the keys tried are "/docs", "/docs.html",
  // "/docs/index.html", then "/index.html".
  const std::string candidates[] = {p.empty() ? "index.html" : p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = "/" + candidate;
    if (auto content = assets.fetch_asset(key)) return LocalAsset{std::move(key), std::move(*content)};
  }
  return std::nullopt;
}

std::string_view asset_content_type(std::string_view key) {
  const auto dot = key.rfind('.');
  const auto slash = key.rfind('/');
  // A dot counts only after the last slash, so "/a.b/file" has no extension and gets the default
  // type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const std::string_view extension = key.substr(dot);
    // A key ending ".PNG" matches ".png".
    for (const auto& [known, type] : content_types)
      if (extension.size() == known.size() &&
          std::equal(extension.begin(), extension.end(), known.begin(),
                     [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; }))
        return type;
  }
  return "application/octet-stream";
}

}  // namespace framework
