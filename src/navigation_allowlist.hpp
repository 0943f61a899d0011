// Where the main window may navigate: a few schemes, and for http and https a few hosts.
// Kept as data; navigation_allowed reads it with fixed-byte comparisons only, so the
// answer costs no allocation. Addresses reach it normalised by the web-address parser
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

struct AllowedScheme {
  std::string_view name;
  bool needs_listed_host;  // false: anything may follow the scheme
};

// In the order they are tested within each scheme length.
inline constexpr std::array<AllowedScheme, 6> allowed_schemes{{
    {"data", false},
    {"blob", false},
    {"http", true},
    {framework::internal_scheme, false},
    {"about", false},
    {"https", true},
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
// that.
inline constexpr std::array<std::string_view, 1> schemes_never_handed_over{{"file"}};

// Whether a refused `address` may be handed to the system's default handler.
inline bool may_hand_over(const support::WebAddress& address) {
  for (std::string_view scheme : schemes_never_handed_over)
    if (address.scheme() == scheme) return false;
  return true;
}

// Whether the main window may navigate to `address` itself.
inline bool navigation_allowed(const support::WebAddress& address) {
  const std::string_view scheme = address.scheme();
  if (scheme.empty()) return false;
  for (const AllowedScheme& allowed : allowed_schemes) {
    if (allowed.name.size() != scheme.size() || allowed.name != scheme) continue;
    if (!allowed.needs_listed_host) return true;
    const std::optional<std::string_view> host = support::host_of_address(address);
    return host && is_listed_host(*host);
  }
  return false;
}

}  // namespace oltrevan
