// The URL Standard's "domain to ASCII": Unicode IDNA Compatibility Processing (UTS #46)
// ToASCII, non-transitional, with the bidi and joiner checks, without the STD3 rules,
// the hyphen checks or the DNS length limits.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

// domain is well-formed UTF-8; out is replaced with the result. Fails on any error the
// URL Standard counts, and on an empty result.
std::expected<void, TextError> domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace support
