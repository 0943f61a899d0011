/*
 * Parses and serializes IPv4 and IPv6 host addresses as the URL Standard's host parser does.
 * parse_ipv4 splits on dots and reads each part with parse_ipv4_number, which accepts decimal,
 * octal and hex. ends_in_ipv4_number uses the same reader to decide whether a host must be taken
 * as IPv4 at all. parse_ipv6 walks the text with an index into eight 16-bit pieces, records where
 * "::" stands and finally shifts the pieces after it to the end. The serializers write the
 * canonical forms.
 */
#include "support/ip_address.hpp"

#include <charconv>
#include <optional>

#include "support/percent_encoding.hpp"

namespace support {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One IPv4 part; values beyond 2^32 saturate, which every caller rejects anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  unsigned radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = hex_digit_value(c);
    // Digits beyond the radix fail, so "08" is rejected as octal.
    if (!digit || *digit >= radix) return std::nullopt;
    value = value * radix + *digit;
    // Holding the value at 2^40 means value * 16 + 15 never overflows 64 bits, and 2^40 is still
    // above every part the callers accept.
    if (value > saturated) value = saturated;
  }
  return value;
}

}  // namespace

bool ends_in_ipv4_number(std::string_view host) {
  if (host.ends_with('.')) {
    host.remove_suffix(1);
    if (host.empty()) return false;  // the single empty label of "."
  }
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  // A label of decimal digits counts even when it would not parse, so "foo.09" is taken as IPv4
  // and then fails there; "a.0x1f" counts through the hex reader.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, TextError> parse_ipv4(std::string_view text) {
  // Only one trailing dot is dropped; "." alone is kept and fails on its empty first part.
  if (text.ends_with('.') && text.size() > 1) text.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // A fifth part fails before it is parsed.
    if (count == 4) return std::unexpected("invalid IPv4 address");
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("invalid IPv4 address");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::unexpected("IPv4 part out of range");
  }
  // The last part fills all the bytes the earlier parts leave. For "1.2.3" (count 3), the last
  // part must be below 2^16, and the address is (1 << 24) + (2 << 16) + 3 = 0x01020003.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::unexpected("IPv4 part out of range");
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::expected<Ipv6Pieces, TextError> parse_ipv6(std::string_view text) {
  constexpr const char* invalid = "invalid IPv6 address";
  Ipv6Pieces address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto at_end = [&] { return i >= text.size(); };
  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::unexpected(invalid);
    i += 2;
    // piece moves past one slot that stays zero, so "::" always stands for at least one zero
    // piece; compress records where the pieces after it start.
    compress = ++piece;
  }
  while (!at_end()) {
    if (piece == 8) return std::unexpected(invalid);
    if (at(i) == ':') {
      if (compress) return std::unexpected(invalid);
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits make a piece; a fifth digit is left over, and the separator check
    // below rejects it.
    while (length < 4 && !at_end()) {
      const auto digit = hex_digit_value(at(i));
      if (!digit) break;
      value = value * 16 + *digit;
      ++i;
      ++length;
    }
    if (at(i) == '.' && !at_end()) {
      // A dotted IPv4 tail fills the last two pieces.
      if (length == 0) return std::unexpected(invalid);
      // The digits just read as hex are read again as decimal IPv4 numbers.
      i -= length;
      // The tail needs two free pieces, so it may start no later than piece 6.
      if (piece > 6) return std::unexpected(invalid);
      int numbers_seen = 0;
      while (!at_end()) {
        if (numbers_seen > 0) {
          if (at(i) == '.' && numbers_seen < 4) {
            ++i;
          } else {
            return std::unexpected(invalid);
          }
        }
        if (!is_digit(at(i))) return std::unexpected(invalid);
        std::optional<unsigned> ipv4_piece;
        while (is_digit(at(i))) {
          const unsigned number = static_cast<unsigned>(at(i) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::unexpected(invalid);
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::unexpected(invalid);
          ++i;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::unexpected(invalid);
      break;
    }
    if (at(i) == ':' && !at_end()) {
      ++i;
      // A piece followed by a single ':' at the end of the text, as in "1:", is rejected.
      if (at_end()) return std::unexpected(invalid);
    } else if (!at_end()) {
      return std::unexpected(invalid);
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // The pieces written after the compression point move to the end. For "1::2", address[2] = 2
    // is swapped into address[7], and the zeros move down into the gap.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::", the text must supply all eight pieces.
    return std::unexpected(invalid);
  }
  return address;
}

void serialize_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned part = (address >> shift) & 0xFF;
    // Each byte is written without leading zeros, so 7 is "7" and 10 is "10".
    if (part >= 100) out += static_cast<char>('0' + part / 100);
    if (part >= 10) out += static_cast<char>('0' + part / 10 % 10);
    out += static_cast<char>('0' + part % 10);
    if (shift > 0) out += '.';
  }
}

void serialize_ipv6(std::string& out, const Ipv6Pieces& address) {
  // The first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      // A run at the start needs both colons. Elsewhere the previous piece has already written
      // one, so [1,0,0,0,0,0,0,0] becomes "1::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char text[4];
    // This writes lower-case hex without leading zeros; a 16-bit value takes at most four
    // characters, which fits the buffer.
    const auto result = std::to_chars(text, text + sizeof text, address[i], 16);
    out.append(text, result.ptr);
    if (i != 7) out += ':';
  }
}

}  // namespace support
