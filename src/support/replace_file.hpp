// Writing a file so that a reader finds either its old content or its new content,
// whole, whatever happens while it is written.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

// Writes `content` to a new file beside `path`, flushes it to the disk, then renames
// it over `path` and flushes the folder. When `path` is a symbolic link (or a chain of
// them) leading to a regular file, or to no file yet, that file is replaced (or made)
// that way instead, beside itself, and the link stays; a link leading to anything
// else (a device, a FIFO, a folder) is itself replaced by the new file, and what it
// led to is left alone. A loop of links is an error. On any failure the temporary file is removed and the file keeps
// its previous content (or stays absent); the error names the step.
std::expected<void, TextError> replace_file_contents(const std::filesystem::path& path, std::string_view content);

}  // namespace support
