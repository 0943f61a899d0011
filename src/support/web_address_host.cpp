/*
 * Picks one of three host forms in order. A bracketed IPv6 address comes first, then an opaque
 * host for non-special schemes. Otherwise the input is a domain: it is percent-decoded, mapped to
 * ASCII, checked for forbidden bytes, and finally read as IPv4 when its ending counts as an IPv4
 * number. Each form writes its serialization into out, which is cleared first.
 */
#include "support/web_address_host.hpp"

#include <array>

#include "support/domain_to_ascii.hpp"
#include "support/ip_address.hpp"
#include "support/percent_encoding.hpp"
#include "support/utf8_repair.hpp"

namespace support {
namespace {

// The explicit length 17 keeps the leading NUL byte, which a view built from the literal alone
// would stop at.
constexpr std::string_view forbidden_host_bytes{"\0\t\n\r #/:<>?@[\\]^|", 17};

// Forbidden domain bytes are the forbidden host bytes, C0 controls, "%" and DEL.
constexpr std::array<bool, 256> make_byte_table(bool domain) {
  std::array<bool, 256> table{};
  for (char c : forbidden_host_bytes) table[static_cast<unsigned char>(c)] = true;
  if (domain) {
    for (unsigned c = 0; c < 0x20; ++c) table[c] = true;
    table['%'] = table[0x7F] = true;
  }
  return table;
}
constexpr std::array<bool, 256> forbidden_host_byte = make_byte_table(false);
constexpr std::array<bool, 256> forbidden_domain_byte = make_byte_table(true);

std::expected<void, TextError> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (forbidden_host_byte[static_cast<unsigned char>(c)]) return std::unexpected("invalid host character");
  }
  percent_encode(out, input, EncodeSet::c0_control);
  return {};
}

}  // namespace

std::expected<void, TextError> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  out.clear();
  if (input.starts_with('[')) {
    // A lone "[" fails here too, since the brackets are stripped only when both are present.
    if (input.size() < 2 || !input.ends_with(']')) return std::unexpected("unclosed IPv6 address");
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    out += '[';
    serialize_ipv6(out, *address);
    out += ']';
    return {};
  }
  if (is_opaque) return parse_opaque_host(input, out);

  // The input is well-formed UTF-8, but percent-decoding may make it ill-formed.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    // Percent-decoded bytes can be ill-formed UTF-8, so they are repaired before domain_to_ascii
    // sees them.
    if (!is_well_formed_utf8(decoded)) {
      std::string repaired;
      append_repaired_utf8(repaired, decoded);
      decoded = std::move(repaired);
    }
    domain = decoded;
  }
  // The forbidden-byte check runs on domain_to_ascii's output, not on the raw input.
  if (auto ascii = domain_to_ascii(domain, out); !ascii) return ascii;
  for (char c : out) {
    if (forbidden_domain_byte[static_cast<unsigned char>(c)]) return std::unexpected("invalid domain character");
  }
  // When the domain ends in what counts as an IPv4 number, out is reparsed as IPv4 and replaced by
  // its serialization, or the host fails.
  if (ends_in_ipv4_number(out)) {
    const auto address = parse_ipv4(out);
    if (!address) return std::unexpected(address.error());
    out.clear();
    serialize_ipv4(out, *address);
  }
  return {};
}

}  // namespace support
