#include "support/web_address_host.hpp"

#include "support/domain_to_ascii.hpp"
#include "support/ip_address.hpp"
#include "support/percent_encoding.hpp"
#include "support/utf8_repair.hpp"

namespace support {
namespace {

bool is_forbidden_host_byte(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char c) {
  return is_forbidden_host_byte(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::expected<std::string, const char*> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::unexpected("invalid host character");
  }
  std::string host;
  percent_encode(host, input, EncodeSet::c0_control);
  return host;
}

}  // namespace

std::expected<std::string, const char*> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (input.size() < 2 || !input.ends_with(']')) return std::unexpected("unclosed IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    std::string host = "[";
    serialize_ipv6(host, *address);
    host += ']';
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);

  std::string decoded = percent_decode(input);
  if (!is_well_formed_utf8(decoded)) {
    std::string repaired;
    append_repaired_utf8(repaired, decoded);
    decoded = std::move(repaired);
  }
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return ascii;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::unexpected("invalid domain character");
  }
  if (ends_in_ipv4_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    std::string host;
    serialize_ipv4(host, *address);
    return host;
  }
  return ascii;
}

}  // namespace support
