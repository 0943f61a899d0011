// Writing a whole text to a C stream while other threads write to it too.
#pragma once
#include <cstdio>
#include <string_view>

namespace support {

// Writes `text` to `stream` in one piece under the stream's own lock, then flushes it:
// what other threads write to the same stream never lands inside it.
void write_whole_under_lock(std::FILE* stream, std::string_view text);

}  // namespace support
