#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/read_file.hpp"

namespace support {
namespace {

std::unexpected<std::string> failure(std::string_view step) {
  return std::unexpected(std::string(step) + ": " + std::strerror(errno));
}

std::string too_large(std::size_t limit) { return "larger than " + std::to_string(limit) + " bytes"; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::string, TextError> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer. The
  // kind of file is then checked on what was opened, not on the path, which may have
  // changed in between.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return failure("open");
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return failure("examine");
  if (!S_ISREG(status.st_mode)) return std::unexpected("not a regular file");
  if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > limit)
    return std::unexpected(too_large(limit));
  // The file may grow while it is read: one byte past the bound is enough to tell.
  std::string content(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure("read");
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > limit) return std::unexpected(too_large(limit));
    if (filled == content.size()) content.resize(std::min(limit + 1, content.size() * 2));
  }
  content.resize(filled);
  return content;
}

}  // namespace support
