// System facilities that components use, whatever the backend beneath.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "framework/error.hpp"

namespace framework {

// Opens `address` (any scheme) with the system's default handler for it. Returns
// once the system has accepted or refused the request; the error says why it refused.
std::expected<void, FrameworkError> open_with_default_handler(std::string_view address);

// Opens `address` with the named program (a command name or path) instead.
std::expected<void, FrameworkError> open_with_program(std::string_view address, std::string_view program);

// The user's folder for settings that follow them from machine to machine: on Linux
// the XDG configuration folder ($XDG_CONFIG_HOME, else ~/.config). None when the
// environment names neither.
std::optional<std::filesystem::path> roaming_data_folder();

// The user's own folder for what may be made again at will, under their home: on
// Linux the XDG cache folder ($XDG_CACHE_HOME, else ~/.cache). None when the
// environment names neither.
std::optional<std::filesystem::path> user_cache_folder();

}  // namespace framework
