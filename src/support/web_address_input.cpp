/*
 * Cleans address input with a fast path. After trimming, one scan reports tabs, newlines and
 * non-ASCII bytes, and when none of these forces a change the trimmed view is returned without
 * copying. Otherwise tabs and newlines are dropped into a local string, which is moved into
 * storage if the UTF-8 was well-formed or repaired into it if not.
 */
#include "support/web_address_input.hpp"

#include <cstdint>
#include <cstring>

#include "support/utf8_repair.hpp"

namespace support {
namespace {

// Finds whether text has a tab or newline and whether it is all ASCII, eight bytes at
// a time where it can.
void scan_input(std::string_view text, bool& has_tab_or_newline, bool& ascii) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  std::size_t i = 0;
  std::uint64_t high_bits = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    high_bits |= word;
    // Some byte is below 0x0E: look closer.
    if (((word - ones * 0x0E) & ~word & highs) != 0 && !has_tab_or_newline) {
      for (std::size_t k = i; k < i + 8; ++k)
        has_tab_or_newline |= text[k] == '\t' || text[k] == '\n' || text[k] == '\r';
    }
  }
  for (; i < text.size(); ++i) {
    high_bits |= static_cast<unsigned char>(text[i]);
    has_tab_or_newline |= text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
  }
  ascii = (high_bits & highs) == 0;
}

}  // namespace

std::string_view clean_address_input(std::string_view input, std::string& storage) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  bool ascii = true;
  scan_input(input, has_tab_or_newline, ascii);
  const bool well_formed = ascii || is_well_formed_utf8(input);
  if (!has_tab_or_newline && well_formed) return input;
  std::string stripped;
  if (has_tab_or_newline) {
    stripped.reserve(input.size());
    for (char c : input) {
      if (c != '\t' && c != '\n' && c != '\r') stripped += c;
    }
    input = stripped;
  }
  if (well_formed) {
    storage = std::move(stripped);
  } else {
    // The repair appends to storage rather than replacing it.
    append_repaired_utf8(storage, input);
  }
  return storage;
}

}  // namespace support
