/*
 * decode_base64 sizes a buffer large enough for any valid text and lets libsodium decode it with
 * no characters ignored. On failure it hands the text to describe_failure, which checks causes in
 * a fixed order: a foreign byte first, then a length that is not a multiple of four, then where
 * the padding sits.
 */
#include "components/updater/verify/base64_text.hpp"

#include <sodium.h>

#include <cstdio>

namespace components {
namespace {

bool is_base64_symbol(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// libsodium only says that decoding failed; find out why for the message.
std::string describe_failure(std::string_view text) {
  // The first foreign byte is reported with its offset; a space at offset 5 gives "byte 0x20 at
  // offset 5".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_base64_symbol(text[i]) && text[i] != '=') {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
      return "invalid base64: byte 0x" + std::string(hex) + " at offset " + std::to_string(i) +
             " is not a base64 symbol";
    }
  }
  if (text.size() % 4 != 0) return "invalid base64: the length is not a multiple of four";
  const auto padding = text.find('=');
  // Padding may only take the last two places; in "QQ==QUJD" the "=" at offset 2 has more than two
  // symbols after it.
  if (padding != std::string_view::npos && padding + 2 < text.size())
    return "invalid base64: misplaced padding at offset " + std::to_string(padding);
  // With no padding, or with only "=" after the first one, the only fault left is leftover bits in
  // the last symbol.
  if (padding == std::string_view::npos || text.find_first_not_of('=', padding) == std::string_view::npos)
    return "invalid base64: the last symbol carries bits beyond the data";
  // Reached when an "=" is within the last two places but a symbol follows it, as in "QQ=A".
  return "invalid base64: misplaced padding at offset " + std::to_string(padding);
}

}  // namespace

std::expected<std::vector<unsigned char>, support::TextError> decode_base64(std::string_view text) {
  // Every 4 symbols give at most 3 bytes, and 3 spare bytes cover a length that is not a multiple
  // of four: 10 symbols get 9 bytes.
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected(describe_failure(text));
  bytes.resize(length);
  return bytes;
}

}  // namespace components
