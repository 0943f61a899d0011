// Path rules of web addresses: dot segments, Windows drive letters, and shortening a
// serialized list path (every segment preceded by "/"). Internal to the parser.
#pragma once
#include <string_view>

#include "support/web_address_parts.hpp"

namespace support {

// Two characters: an ASCII letter and ":" or "|".
bool is_windows_drive_letter(std::string_view text);
// Two characters: an ASCII letter and ":".
bool is_normalized_windows_drive_letter(std::string_view text);
// A drive letter, then the end or one of "/", "\\", "?", "#".
bool starts_with_windows_drive_letter(std::string_view text);

// ".", or "%2e" in any case.
bool is_single_dot_segment(std::string_view segment);
// "..", with either dot or both as "%2e" in any case.
bool is_double_dot_segment(std::string_view segment);

// The first segment of a serialized list path, without its "/".
std::string_view first_segment(std::string_view path);

// Removes the last segment, except a file address's lone drive letter.
void shorten_path(WebAddressParts& url);

}  // namespace support
