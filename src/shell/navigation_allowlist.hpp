// Where the main window may navigate: a few schemes, and for http and https a few hosts.
// Kept as data; navigation_allowed reads it with fixed-byte comparisons only, so the
// answer costs no allocation (except for a blob address, whose carried address is
// parsed). Addresses reach it normalised by the web-address parser
// (lower-case scheme; lower-case ASCII host for http and https), and the comparisons
// are exact: an upper-case or internationalised spelling never reaches them as such.
#pragma once
#include <array>
#include <optional>
#include <string_view>

#include "framework/asset_provider.hpp"
#include "maker_values.hpp"
#include "support/web_address.hpp"

namespace oltrevan {

// What must hold of what follows an allowed scheme.
enum class SchemeRule {
  anything,           // anything may follow
  listed_host,        // the host must be one of the listed hosts
  origin_that_stays,  // a blob: the address it carries must itself stay (see below)
};

struct AllowedScheme {
  std::string_view name;
  SchemeRule rule;
};

// In the order they are tested within each scheme length.
inline constexpr std::array<AllowedScheme, 6> allowed_schemes{{
    {"data", SchemeRule::anything},
    {"blob", SchemeRule::origin_that_stays},
    {"http", SchemeRule::listed_host},
    {framework::internal_scheme, SchemeRule::anything},
    {"about", SchemeRule::anything},
    {"https", SchemeRule::listed_host},
}};

// The hosts that http and https may reach, each matched whole. Their lengths differ in
// the product's build, so the host text's length picks a single candidate.
inline constexpr std::array<std::string_view, 4> listed_hosts{{
    "localhost",
    maker::asset_origin_host,
    maker::service_api_host,
    maker::trading_host,
}};

// Whether `host` is one of the listed hosts: the length chooses, then every byte must match.
constexpr bool is_listed_host(std::string_view host) {
  for (std::string_view candidate : listed_hosts)
    if (candidate.size() == host.size() && candidate == host) return true;
  return false;
}

// Refused addresses of these schemes go to nobody: the system's default handler would
// open or run the local file or program they name, and web content must not reach
// that; a blob address names content that exists only inside the engine.
inline constexpr std::array<std::string_view, 2> schemes_never_handed_over{{"file", "blob"}};

// Whether a refused `address` may be handed to the system's default handler.
inline bool may_hand_over(const support::WebAddress& address) {
  for (std::string_view scheme : schemes_never_handed_over)
    if (address.scheme() == scheme) return false;
  return true;
}

inline bool navigation_allowed(const support::WebAddress& address);

// A blob address carries the origin of the document that made it: the address after
// "blob:". Its content is that origin's, shown with that origin's rights, so it stays
// only when that address would itself stay; one whose origin is opaque (no host: data,
// about, another blob) stays nowhere. Without this, a frame from anywhere could put a
// document of its own host in the whole window.
inline bool carried_origin_stays(const support::WebAddress& blob) {
  const auto carried = support::parse_web_address(blob.path());
  return carried && carried->has_host() && navigation_allowed(*carried);
}

// Whether the main window may navigate to `address` itself.
inline bool navigation_allowed(const support::WebAddress& address) {
  const std::string_view scheme = address.scheme();
  if (scheme.empty()) return false;
  for (const AllowedScheme& allowed : allowed_schemes) {
    if (allowed.name.size() != scheme.size() || allowed.name != scheme) continue;
    switch (allowed.rule) {
      case SchemeRule::anything:
        return true;
      case SchemeRule::listed_host: {
        const std::optional<std::string_view> host = support::host_of_address(address);
        return host && is_listed_host(*host);
      }
      case SchemeRule::origin_that_stays:
        return carried_origin_stays(address);
    }
  }
  return false;
}

}  // namespace oltrevan
