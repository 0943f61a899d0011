/*
 * Replaces a file's content by writing the new bytes to a temporary file beside it, flushing that
 * file, and renaming it over the path. A reader therefore sees either the old content or the new,
 * whole.
 */
#include "support/replace_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace support {
namespace {

std::unexpected<std::string> failure(std::string_view step) {
  return std::unexpected(std::string(step) + ": " + std::strerror(errno));
}

bool write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path, std::string_view content) {
  // A bare name such as "notes.txt" puts the temporary file at "./notes.txt.XXXXXX".
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // In the same folder, so the rename stays on one file system and is atomic.
  std::string temporary = (folder / (path.filename().string() + ".XXXXXX")).string();
  // mkstemp rewrites the six X's in place, which is why temporary is a mutable string.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failure("create a temporary file");
  // errno is saved first because close and unlink may overwrite it, and failure reads errno to
  // describe the step.
  const auto abandon = [&](std::string_view step) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    return failure(step);
  };
  if (!write_all(fd, content)) return abandon("write");
  if (::fsync(fd) != 0) return abandon("flush to the disk");
  // A failed close still gets only unlink here, since the descriptor is no longer usable for a
  // second close.
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return failure("close");
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    errno = saved;
    return failure("rename over the file");
  }
  // The rename itself lasts once the folder is on the disk too.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace support
