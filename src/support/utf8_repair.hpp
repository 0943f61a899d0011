// Reading arbitrary bytes as UTF-8 text: ill-formed sequences become U+FFFD, one per
// maximal ill-formed subpart, as the Encoding Standard's UTF-8 decoder does.
#pragma once
#include <string>
#include <string_view>

namespace support {

bool is_well_formed_utf8(std::string_view bytes);

// Appends bytes to out with every ill-formed sequence replaced by U+FFFD.
void append_repaired_utf8(std::string& out, std::string_view bytes);

}  // namespace support
