#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/replace_file.hpp"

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

// The file to replace for `path`: where the chain of symbolic links starting there
// ends, when it ends at a regular file or at nothing yet (a link to a file still to
// be made); `path` itself when it is no link, or when the chain ends at anything else
// (a device, a FIFO, a folder), which is never replaced: the link is.
std::expected<std::filesystem::path, TextError> file_to_replace(const std::filesystem::path& path) {
  // As many links as the system itself follows before it gives up.
  constexpr int most_links = 40;
  std::filesystem::path at = path;
  for (int followed = 0; followed <= most_links; ++followed) {
    std::error_code failed;
    const auto status = std::filesystem::symlink_status(at, failed);
    if (failed && failed != std::errc::no_such_file_or_directory)
      return std::unexpected("examine the file: " + failed.message());
    if (!std::filesystem::is_symlink(status))
      return std::filesystem::is_regular_file(status) || !std::filesystem::exists(status) ? at : path;
    auto target = std::filesystem::read_symlink(at, failed);
    if (failed) return std::unexpected("read the link: " + failed.message());
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  errno = ELOOP;
  return failure("follow the link");
}

}  // namespace

std::expected<void, TextError> replace_file_contents(const std::filesystem::path& at, std::string_view content) {
  // A link at the path stays: the file it leads to is the one replaced.
  const auto target = file_to_replace(at);
  if (!target) return std::unexpected(target.error());
  const std::filesystem::path& path = *target;
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  // In the same folder, so the rename stays on one file system and is atomic.
  std::string temporary = (folder / (path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failure("create a temporary file");
  const auto abandon = [&](std::string_view step) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    errno = saved;
    return failure(step);
  };
  if (!write_all(fd, content)) return abandon("write");
  if (::fsync(fd) != 0) return abandon("flush to the disk");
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
