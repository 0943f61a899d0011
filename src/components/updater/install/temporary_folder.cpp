/*
 * Makes the update folder under a random name with mode 0700 and wraps it in an UpdateFolder. Its
 * destructor deletes the folder unless keep was called. Name characters come from a pluggable
 * source, which by default draws from libsodium.
 */
#include "components/updater/install/temporary_folder.hpp"

#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "components/updater/install/package_files.hpp"

namespace components {
namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int random_name_length = 6;

}  // namespace

UpdateFolder::~UpdateFolder() {
  // A kept folder is left in place for the installer; errors while removing are ignored.
  if (kept_ || path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

char random_name_character() {
  if (sodium_init() < 0) std::abort();  // no random source at all
  // randombytes_uniform picks evenly among the 62 alphabet characters.
  return name_alphabet[randombytes_uniform(static_cast<std::uint32_t>(name_alphabet.size()))];
}

std::expected<UpdateFolder, UpdateError> make_update_folder_in(const std::filesystem::path& parent,
                                                               std::string_view prefix,
                                                               const RandomNameCharacter& random_character) {
  // A taken name is redrawn with no limit; any other failure ends the loop.
  while (true) {
    std::string name(prefix);
    for (int i = 0; i < random_name_length; ++i) name += random_character();
    const auto path = parent / name;
    auto created = create_private_folder(path);
    if (!created) return std::unexpected(created.error());
    if (*created == FolderCreation::name_taken) continue;
    // The folder is wrapped before the chmod, so a failed chmod returns an error and the
    // destructor removes the folder just made.
    UpdateFolder folder(path);
    if (auto restricted = restrict_folder_to_owner(path); !restricted) return std::unexpected(restricted.error());
    return folder;
  }
}

std::expected<UpdateFolder, UpdateError> make_update_folder(std::string_view app_name, std::string_view version) {
  std::error_code failure;
  auto parent = std::filesystem::temp_directory_path(failure);
  if (!failure) parent = std::filesystem::absolute(parent, failure);
  if (failure) return std::unexpected(UpdateError{failure.message()});
  // For app "demo" and version "1.2.0", names look like demo-1.2.0-updater-a9Xk2Q.
  const std::string prefix = std::string(app_name) + "-" + std::string(version) + "-updater-";
  return make_update_folder_in(parent, prefix, random_name_character);
}

}  // namespace components
