#include "components/updater/install/temporary_folder.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "components/updater/install/os_error.hpp"

namespace components {
namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int random_name_length = 6;

}  // namespace

UpdateFolder::~UpdateFolder() {
  if (kept_ || path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

char random_name_character() {
  if (sodium_init() < 0) std::abort();  // no random source at all
  return name_alphabet[randombytes_uniform(static_cast<std::uint32_t>(name_alphabet.size()))];
}

std::expected<UpdateFolder, UpdateError> make_update_folder_in(const std::filesystem::path& parent,
                                                               std::string_view prefix,
                                                               const RandomNameCharacter& random_character) {
  while (true) {
    std::string name(prefix);
    for (int i = 0; i < random_name_length; ++i) name += random_character();
    const auto path = parent / name;
    // mkdir fails on any existing entry, symbolic links included, so the folder is ours.
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(os_error(errno));
    }
    UpdateFolder folder(path);
    if (::chmod(path.c_str(), 0700) != 0) return std::unexpected(os_error(errno));  // whatever the umask took away
    return folder;
  }
}

std::expected<UpdateFolder, UpdateError> make_update_folder(std::string_view app_name, std::string_view version) {
  std::error_code failure;
  auto parent = std::filesystem::temp_directory_path(failure);
  if (!failure) parent = std::filesystem::absolute(parent, failure);
  if (failure) return std::unexpected(UpdateError{failure.message()});
  const std::string prefix = std::string(app_name) + "-" + std::string(version) + "-updater-";
  return make_update_folder_in(parent, prefix, random_name_character);
}

}  // namespace components
