// The folder an update's installer is written to: new, in the system's temporary
// folder, readable only by the user, and removed again unless handed to the installer.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "components/updater/available_update.hpp"

namespace components {

class UpdateFolder {
 public:
  explicit UpdateFolder(std::filesystem::path path) : path_(std::move(path)) {}
  UpdateFolder(UpdateFolder&& other) noexcept : path_(std::move(other.path_)), kept_(other.kept_) {
    other.kept_ = true;
  }
  UpdateFolder& operator=(UpdateFolder&&) = delete;
  ~UpdateFolder();  // removes the folder and its contents unless kept

  const std::filesystem::path& path() const { return path_; }
  // Leaves the folder in place for the installer that was started from it.
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// One random character from A-Z, a-z and 0-9.
using RandomNameCharacter = std::function<char()>;
char random_name_character();

// "<app>-<version>-updater-" and six random characters, made with mode 0700 in the
// system's temporary folder (made absolute); a name that is taken is drawn again.
std::expected<UpdateFolder, UpdateError> make_update_folder(std::string_view app_name, std::string_view version);

// The same in `parent`, with `prefix` before the random characters.
std::expected<UpdateFolder, UpdateError> make_update_folder_in(const std::filesystem::path& parent,
                                                               std::string_view prefix,
                                                               const RandomNameCharacter& random_character);

}  // namespace components
