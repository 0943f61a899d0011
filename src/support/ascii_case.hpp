// Comparing texts without regard to ASCII case (header names, schemes): only A-Z and
// a-z are matched to each other; every other byte, including those above 0x7F,
// matches only itself.
#pragma once
#include <string_view>

namespace support {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace support
