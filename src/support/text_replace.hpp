// Replacing every occurrence of one text in another.
#pragma once
#include <string>
#include <string_view>

namespace support {

// `text` with every occurrence of `from` (non-empty), left to right and without
// overlaps, replaced by `to`; what `to` brings in is not searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace support
