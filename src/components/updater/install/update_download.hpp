// Downloading an update package: one GET of its address, the whole body in memory.
#pragma once
#include <expected>
#include <string>

#include "components/updater/available_update.hpp"

namespace components {

// The configured headers plus "Accept: application/octet-stream" unless one is
// configured; the same User-Agent as the version check. A status outside 200 to 299
// fails with "`Download request failed with status: 404 Not Found`" and the like.
std::expected<std::string, UpdateError> download_update_package(const AvailableUpdate& update);

}  // namespace components
