// Placeholder until the parser lands.
#include "support/web_address.hpp"

namespace support {

std::string_view WebAddress::scheme() const { return std::string_view(href_).substr(0, scheme_end_); }
std::string_view WebAddress::username() const { return {}; }
std::string_view WebAddress::password() const { return {}; }
std::string_view WebAddress::host() const {
  return has_host() ? std::string_view(href_).substr(host_start_, host_end_ - host_start_) : std::string_view();
}
std::string_view WebAddress::path() const { return {}; }
std::optional<std::string_view> WebAddress::query() const { return std::nullopt; }
std::optional<std::string_view> WebAddress::fragment() const { return std::nullopt; }
bool WebAddress::is_special() const { return false; }

std::expected<WebAddress, WebAddressError> parse_web_address(std::string_view, const WebAddress*) {
  return std::unexpected(WebAddressError{"not implemented"});
}

std::optional<std::string_view> host_of_address(const WebAddress& address) {
  if (!address.has_host()) return std::nullopt;
  return address.host();
}

}  // namespace support
