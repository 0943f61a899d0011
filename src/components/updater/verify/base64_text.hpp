// Strict standard base64 (RFC 4648, "+/" alphabet, "=" padding required).
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_error.hpp"

namespace components {

// The decoded bytes, or a message that says what is wrong with the text.
std::expected<std::vector<unsigned char>, support::TextError> decode_base64(std::string_view text);

}  // namespace components
