/*
 * Validates and repairs UTF-8 with one shared step, sequence_length. It checks the lead byte's
 * range and then each continuation byte against a range that only the first of them narrows.
 * is_well_formed_utf8 stops at the first ill-formed sequence, while append_repaired_utf8 writes
 * U+FFFD and skips the subpart's length.
 */
#include "support/utf8_repair.hpp"

#include <cstddef>

namespace support {
namespace {

// Length of the well-formed sequence at bytes[i], or 0 when it is ill-formed; in that
// case *skip is the length of its maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::size_t* skip) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t needed = 0;
  // These are the continuation bounds. Only the first continuation byte may get narrower ones,
  // which are reset once it is checked; after E0, for example, it must be A0 to BF.
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
  } else {
    *skip = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= needed; ++k) {
    if (i + k >= bytes.size()) break;
    const unsigned char next = at(i + k);
    if (next < lower || next > upper) break;
    lower = 0x80;
    upper = 0xBF;
  }
  // k counts the bytes that matched, lead included. For E2 82 followed by "x", k stops at 2, so
  // those two bytes become one U+FFFD.
  if (k > needed) return needed + 1;
  *skip = k;
  return 0;
}

}  // namespace

bool is_well_formed_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t skip = 0;
    const std::size_t length = sequence_length(bytes, i, &skip);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

void append_repaired_utf8(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t skip = 0;
    const std::size_t length = sequence_length(bytes, i, &skip);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += skip;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
}

}  // namespace support
