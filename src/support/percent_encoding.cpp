/*
 * Percent-encodes and percent-decodes bytes. A compile-time table holds one bit per encode set for
 * each of the 256 byte values, so a membership test is a single lookup and mask. percent_encode
 * copies runs of bytes that need no encoding in one append each, and hands only the bytes in the
 * set to percent_encode_byte.
 */
#include "support/percent_encoding.hpp"

#include <array>
#include <cstdint>

namespace support {
namespace {

// The enum value gives the bit position: c0_control is bit 0 and userinfo is bit 5.
constexpr std::uint8_t bit(EncodeSet set) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set)); }

// One bit per set for each byte; each set contains the ones before it in its chain.
constexpr std::array<std::uint8_t, 256> make_set_table() {
  std::array<std::uint8_t, 256> table{};
  const auto add = [&table](std::string_view bytes, std::uint8_t bits) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bits;
  };
  const std::uint8_t all = bit(EncodeSet::c0_control) | bit(EncodeSet::fragment) | bit(EncodeSet::query) |
                           bit(EncodeSet::special_query) | bit(EncodeSet::path) | bit(EncodeSet::userinfo);
  for (unsigned c = 0; c < 256; ++c) {
    // Bytes outside printable ASCII, 0x00–0x1F and 0x7F–0xFF, belong to all six sets.
    if (c < 0x20 || c > 0x7E) table[c] = all;
  }
  const std::uint8_t query_and_up =
      bit(EncodeSet::query) | bit(EncodeSet::special_query) | bit(EncodeSet::path) | bit(EncodeSet::userinfo);
  add(" \"<>", query_and_up | bit(EncodeSet::fragment));
  add("`", bit(EncodeSet::fragment) | bit(EncodeSet::path) | bit(EncodeSet::userinfo));
  add("#", query_and_up);
  // The apostrophe is added to special_query alone, since path and userinfo build on query rather
  // than on special_query.
  add("'", bit(EncodeSet::special_query));
  add("?^{}", bit(EncodeSet::path) | bit(EncodeSet::userinfo));
  add("/:;=@[\\]|", bit(EncodeSet::userinfo));
  return table;
}

constexpr std::array<std::uint8_t, 256> set_table = make_set_table();
constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

// For example 'b' and 'B' both give 11.
std::optional<unsigned> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool in_encode_set(unsigned char byte, EncodeSet set) { return (set_table[byte] & bit(set)) != 0; }

void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set) {
  if (in_encode_set(byte, set)) {
    // The high nibble comes first: byte 0xE9 becomes "%E9".
    const char encoded[3] = {'%', hex_digits[byte >> 4], hex_digits[byte & 0xF]};
    out.append(encoded, 3);
  } else {
    out += static_cast<char>(byte);
  }
}

void percent_encode(std::string& out, std::string_view bytes, EncodeSet set) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!in_encode_set(byte, set)) continue;
    // Flushes the unencoded run before the encoded byte. For "a b" with query, this appends "a",
    // then "%20", and the final append adds "b".
    out.append(bytes.substr(run_start, i - run_start));
    percent_encode_byte(out, byte, set);
    run_start = i + 1;
  }
  out.append(bytes.substr(run_start));
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more bytes after it: at index 0 of "%41" the test is 2 < 3, which holds.
    const auto high = text[i] == '%' && i + 2 < text.size() ? hex_digit_value(text[i + 1]) : std::nullopt;
    const auto low = high ? hex_digit_value(text[i + 2]) : std::nullopt;
    if (low) {
      out += static_cast<char>(*high * 16 + *low);
      i += 2;
    } else {
      // A malformed escape such as "%4g" keeps its '%', and the "4g" after it is then copied as
      // plain bytes.
      out += text[i];
    }
  }
  return out;
}

}  // namespace support
