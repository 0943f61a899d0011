// The URL Standard's host parser: a bracketed IPv6 address, an opaque host (for
// non-special schemes), or a domain that goes through IDNA and may turn out IPv4.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

// Replaces out with the serialized host. input is the raw host text from the address.
std::expected<void, TextError> parse_host(std::string_view input, bool is_opaque, std::string& out);

}  // namespace support
