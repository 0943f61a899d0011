/*
 * Each folder comes from its XDG variable when it holds an absolute path, else from $HOME plus
 * ".config" or ".cache", else none.
 */
#include <cstdlib>
#include <string_view>

#include "framework/user_folders.hpp"

namespace framework {
namespace {

// Only absolute paths count, as the XDG base-directory rules ask.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value counts as unset: with XDG_CACHE_HOME=cache and HOME=/home/u the
  // cache folder is /home/u/.cache.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> roaming_data_folder() {
  if (auto config = absolute_variable("XDG_CONFIG_HOME")) return config;
  if (auto home = absolute_variable("HOME")) return *home / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> user_cache_folder() {
  if (auto cache = absolute_variable("XDG_CACHE_HOME")) return cache;
  if (auto home = absolute_variable("HOME")) return *home / ".cache";
  return std::nullopt;
}

}  // namespace framework
