// Parses arbitrary bytes as a web address, alone and against a few kinds of base.
// Every success must serialize to text that parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/web_address.hpp"

namespace {

void require_stable(const support::WebAddress& address) {
  const auto again = support::parse_web_address(address.href());
  if (!again || again->href() != address.href()) {
    std::fprintf(stderr, "unstable address: \"%s\" reparses as %s\n", address.href().c_str(),
                 again ? again->href().c_str() : again.error().display_text().c_str());
    std::abort();
  }
  if (!address.href().starts_with(address.scheme()) || address.href()[address.scheme().size()] != ':') std::abort();
}

const support::WebAddress* base(std::string_view text) {
  auto* address = new support::WebAddress(support::parse_web_address(text).value());
  return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const support::WebAddress* const bases[] = {
      nullptr,
      base("https://user:pass@app.example.com:8443/dir/page?query#fragment"),
      base("file:///C:/dir/file"),
      base("web+demo://host/dir/"),
      base("about:blank"),
  };
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const auto* address_base : bases) {
    const auto address = support::parse_web_address(input, address_base);
    if (address) require_stable(*address);
  }
  return 0;
}
