// IPv4 and IPv6 addresses in the forms the URL Standard's host parser reads and
// writes: IPv4 in decimal, octal ("0" prefix) or hex ("0x" prefix) parts, one to four
// of them; IPv6 with "::" compression and an optional dotted IPv4 tail.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

using Ipv6Pieces = std::array<std::uint16_t, 8>;

// True when the last dot-separated label (ignoring one trailing empty label) is a
// number, which makes the host parser read the whole text as IPv4.
bool ends_in_ipv4_number(std::string_view host);

std::expected<std::uint32_t, TextError> parse_ipv4(std::string_view text);
std::expected<Ipv6Pieces, TextError> parse_ipv6(std::string_view text);

// Appends the dotted-decimal form.
void serialize_ipv4(std::string& out, std::uint32_t address);
// Appends the canonical form (lower-case hex, longest zero run compressed), no brackets.
void serialize_ipv6(std::string& out, const Ipv6Pieces& address);

}  // namespace support
