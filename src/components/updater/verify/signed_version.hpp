// The version a package was signed for, named in the signature's trusted comment, must
// be the version the update endpoint announced.
#pragma once
#include <expected>
#include <optional>
#include <string_view>

#include "components/updater/available_update.hpp"

namespace components {

// The value of the first tab-separated part that begins with "version:", as written.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Both versions are read as semantic versions (leading "v"s removed) and must be equal
// in every field, build metadata included; when either cannot be read the texts must
// be equal byte for byte. A comment without a version part passes unless
// `version_required`.
std::expected<void, UpdateError> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version, bool version_required);

}  // namespace components
