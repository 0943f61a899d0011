/*
 * Builds the result in one pass: each gap before a match is copied and then `to`, and the search
 * resumes right after the match, so "aa" in "aaa" is replaced once.
 */
#include "support/text_replace.hpp"

namespace support {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    result.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  result.append(text, start);
  return result;
}

}  // namespace support
