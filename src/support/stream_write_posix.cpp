/*
 * Holds the stream's POSIX lock across one fwrite and its flush, so the text goes out whole.
 */
#include <cstdio>

#include "support/stream_write.hpp"

namespace support {

void write_whole_under_lock(std::FILE* stream, std::string_view text) {
  flockfile(stream);
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  funlockfile(stream);
}

}  // namespace support
