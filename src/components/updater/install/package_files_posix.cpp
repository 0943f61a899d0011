/*
 * POSIX forms of the update's private folders and files. Folders come from mkdir followed by
 * chmod, and files from open with flags that refuse symbolic links. Each errno becomes an update
 * error carrying the system's message.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "components/updater/install/package_files.hpp"

namespace components {
namespace {

// The failure of a system call, in the operating system's own words.
UpdateError os_error(int error_number) { return UpdateError{std::system_category().message(error_number)}; }

}  // namespace

std::expected<FolderCreation, UpdateError> create_private_folder(const std::filesystem::path& path) {
  // mkdir fails on any existing entry, symbolic links included, so the folder is ours.
  if (::mkdir(path.c_str(), 0700) == 0) return FolderCreation::made;
  // Anything already at the name gives name_taken, so the caller can draw another name.
  if (errno == EEXIST) return FolderCreation::name_taken;
  return std::unexpected(os_error(errno));
}

std::expected<void, UpdateError> restrict_folder_to_owner(const std::filesystem::path& folder) {
  // chmod sets 0700 exactly, restoring whatever the process file-creation mask took from mkdir's
  // mode.
  if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<PrivateFile, UpdateError> PrivateFile::open(const std::filesystem::path& path, Existing existing) {
  // O_EXCL with O_CREAT fails on any existing entry, symbolic links included. O_TRUNC instead
  // empties an existing file, and O_NOFOLLOW refuses a symbolic link at the final name.
  const int when_present = existing == Existing::refuse ? O_EXCL : O_TRUNC;
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | when_present | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::unexpected(os_error(errno));
  return PrivateFile(descriptor);
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

PrivateFile::~PrivateFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<void, UpdateError> PrivateFile::write_all(std::span<const unsigned char> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the loop resumes at the offset reached; EINTR is
    // retried.
    const ssize_t step = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
    if (step < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    written += static_cast<std::size_t>(step);
  }
  return {};
}

std::expected<void, UpdateError> PrivateFile::close() {
  // The descriptor is cleared first, so the destructor never closes it again, even when this close
  // fails.
  const int descriptor = std::exchange(descriptor_, -1);
  if (::close(descriptor) != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace components
