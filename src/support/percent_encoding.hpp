// Percent-encoding and -decoding with the URL Standard's encode sets. Bytes from
// 0x80 up are in every set, so encoding UTF-8 text byte by byte encodes each code
// point's UTF-8 form.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace support {

enum class EncodeSet : unsigned char {
  c0_control,     // C0 controls and everything above "~"
  fragment,       // c0_control plus space " < > `
  query,          // c0_control plus space " # < >
  special_query,  // query plus '
  path,           // query plus ? ^ ` { }
  userinfo,       // path plus / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends byte to out, as "%XX" (upper-case hex) when it is in set.
void percent_encode_byte(std::string& out, unsigned char byte, EncodeSet set);

// Appends bytes to out, percent-encoding those in set.
void percent_encode(std::string& out, std::string_view bytes, EncodeSet set);

// The value of an ASCII hex digit; none for any other byte.
std::optional<unsigned> hex_digit_value(char c);

// "%" followed by two hex digits becomes that byte; every other byte stays.
std::string percent_decode(std::string_view text);

}  // namespace support
