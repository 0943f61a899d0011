#include "framework/asset_provider.hpp"

namespace framework {

std::optional<std::vector<std::uint8_t>> resolve_local_asset(const AssetProvider& assets, std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string p(path);
  const std::string candidates[] = {p.empty() ? "index.html" : p, p + ".html", p + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    if (auto content = assets.fetch_asset("/" + candidate)) return content;
  }
  return std::nullopt;
}

}  // namespace framework
