// The user's own folders, where components keep what they remember.
#pragma once
#include <filesystem>
#include <optional>

namespace framework {

// The user's folder for settings that follow them from machine to machine: on Linux
// the XDG configuration folder ($XDG_CONFIG_HOME, else ~/.config). None when the
// environment names neither.
std::optional<std::filesystem::path> roaming_data_folder();

// The user's own folder for what may be made again at will, under their home: on
// Linux the XDG cache folder ($XDG_CACHE_HOME, else ~/.cache). None when the
// environment names neither.
std::optional<std::filesystem::path> user_cache_folder();

}  // namespace framework
