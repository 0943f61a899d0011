/*
 * Splits a parameter text in one pass using two flags. in_argument records that an argument has
 * begun, so "" yields an empty argument while a run of blanks yields none. quoted turns blanks
 * from separators into text. Each run of backslashes is counted whole and resolved by what follows
 * it.
 */
#include "components/updater/platform/windows_command_line.hpp"

namespace components {

std::vector<std::string> split_windows_parameters(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Blanks end an argument only outside quotes: a "b c" d gives a, b c and d.
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    // Three backslashes then a quote give one backslash and a literal quote, and i moves past the
    // quote. Two backslashes then a quote give one backslash, and the quote is left for the branch
    // below to toggle quoting.
    if (c == '\\') {
      const auto end = text.find_first_not_of('\\', i);
      const std::size_t count = (end == std::string_view::npos ? text.size() : end) - i;
      i += count;
      if (i < text.size() && text[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      // Inside quotes, "" gives one literal quote and quoting stays on, so "a""b" gives a"b.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current += '"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    current += c;
    ++i;
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace components
