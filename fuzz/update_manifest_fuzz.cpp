// Reads arbitrary bytes as an update manifest body: the strict JSON parse, the
// manifest reader and the platform choice must never crash, and what they accept must
// hold together (exactly one of platforms and single package, a version that reads
// back the same, addresses that reparse to the same text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/updater/check/update_manifest.hpp"
#include "support/json_members.hpp"
#include "support/rfc3339.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void require_reparses(const support::WebAddress& address) {
  auto again = support::parse_web_address(address.href());
  require(again.has_value() && again->href() == address.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)support::parse_rfc3339(body);

  auto document = support::parse_json_marking_duplicates(body);
  if (!document) return 0;
  auto manifest = components::read_update_manifest(*document);
  if (!manifest) {
    require(!manifest.error().display_text().empty());
    return 0;
  }
  require(manifest->platforms.has_value() != manifest->package.has_value());
  auto version = components::read_version_text(manifest->version.to_string());
  require(version.has_value() && *version == manifest->version);
  if (manifest->pub_date) require(support::parse_rfc3339(*manifest->pub_date).has_value());
  if (manifest->package) require_reparses(manifest->package->url);
  if (manifest->platforms)
    for (const auto& [key, entry] : *manifest->platforms) require_reparses(entry.url);

  auto package = components::select_package(*manifest, {"windows-x86_64-nsis", "windows-x86_64"});
  if (!package) require(package.error().display_text().starts_with("None of the fallback platforms"));
  return 0;
}
