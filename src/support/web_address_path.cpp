/*
 * Classifies path text for the web address parser and shortens serialized list paths. Drive
 * letters are checked by a two-character test, and dot segments by exact text or a
 * case-insensitive match against a lower-case pattern. Every function is stateless, and only
 * shorten_path changes its argument, cutting the path at its last "/".
 */
#include "support/web_address_path.hpp"

namespace support {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only text is folded to lower case, so lower must already be lower case: "%2E" matches "%2e", but
// a pattern containing capitals never matches.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  // "C:/x" and "c|" qualify; "C:x" does not, because the third character must end the drive
  // letter.
  return text.size() == 2 || text[2] == '/' || text[2] == '\\' || text[2] == '?' || text[2] == '#';
}

bool is_single_dot_segment(std::string_view segment) { return segment == "." || equals_ignoring_case(segment, "%2e"); }

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_case(segment, ".%2e") || equals_ignoring_case(segment, "%2e.") ||
         equals_ignoring_case(segment, "%2e%2e");
}

// Skips the leading "/" and stops at the next one: "/c:/x" gives "c:", "/" gives an empty segment,
// and "" gives empty.
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  path.remove_prefix(1);
  return path.substr(0, path.find('/'));
}

void shorten_path(WebAddressParts& url) {
  // A size of 3 means the path is exactly one two-character segment such as "/C:", which a file
  // address keeps.
  if (url.scheme == "file" && url.path.size() == 3 && is_normalized_windows_drive_letter(first_segment(url.path))) {
    return;
  }
  const std::size_t last = url.path.rfind('/');
  // "/a/b" becomes "/a" and "/a" becomes "", while the empty list has no "/" and stays as it is.
  if (last != std::string::npos) url.path.resize(last);
}

}  // namespace support
