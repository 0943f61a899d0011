// Reading a small file whole without trusting what sits at its path: only a regular
// file is read, nothing at the path can make the reader wait, and a file larger than
// the caller's bound is refused before it is read.
#pragma once
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "support/text_error.hpp"

namespace support {

// The whole content of the regular file at `path` (a symbolic link is followed). A
// path that names anything else (a FIFO, a device, a socket, a folder), a file of
// more than `limit` bytes, or a file that cannot be opened or read is an error that
// says why. Never blocks on what it opens.
std::expected<std::string, TextError> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace support
