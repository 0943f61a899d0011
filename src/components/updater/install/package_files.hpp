// The files and folders an update writes, made so that only the user can reach them
// and never through a symbolic link put in their place. Each system has its own file
// (package_files_posix.cpp), chosen by the build. Failures carry the system's message.
#pragma once
#include <expected>
#include <filesystem>
#include <span>

#include "components/updater/available_update.hpp"

namespace components {

enum class FolderCreation { made, name_taken };

// Creates `path` as a folder only the user can use; `name_taken` when anything at all
// (a symbolic link included) is there already, and then nothing is changed.
std::expected<FolderCreation, UpdateError> create_private_folder(const std::filesystem::path& path);

// Makes `folder` usable by the user alone, whatever the file-creation mask took away.
std::expected<void, UpdateError> restrict_folder_to_owner(const std::filesystem::path& folder);

// A file being written, readable and writable by the user alone; closed when dropped.
class PrivateFile {
 public:
  enum class Existing { refuse, replace };

  // Opens `path` for writing without following a symbolic link at it. `refuse` fails
  // when anything is there already; `replace` empties a regular file that is.
  static std::expected<PrivateFile, UpdateError> open(const std::filesystem::path& path, Existing existing);

  PrivateFile(PrivateFile&& other) noexcept;
  PrivateFile& operator=(PrivateFile&&) = delete;
  ~PrivateFile();

  // Writes all of `bytes` after what was written before.
  std::expected<void, UpdateError> write_all(std::span<const unsigned char> bytes);

  // Closes the file, telling whether what was written reached it.
  std::expected<void, UpdateError> close();

 private:
  explicit PrivateFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace components
