// Preparing the text of a web address for parsing. Internal to the parser.
#pragma once
#include <string>
#include <string_view>

namespace support {

// Leading and trailing C0 controls and spaces are trimmed; tabs and newlines anywhere
// are removed; ill-formed UTF-8 is repaired. Returns a view of input when nothing
// needs changing, else of storage.
std::string_view clean_address_input(std::string_view input, std::string& storage);

}  // namespace support
