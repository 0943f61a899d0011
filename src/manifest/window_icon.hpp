// The default icon of the application's windows, from the application's icon group at
// the size the system shows icons at, as plain RGBA pixels.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "framework/application_manifest.hpp"
#include "manifest/icon_resources.hpp"
#include "support/text_error.hpp"

namespace oltrevan::manifest {

// Loads the icon group `application_icon_group` of `resources` at width x height (each
// 0 or less becomes 32): the image that fits best (support::choose_icon_image), scaled
// to that size when it differs. A bitmap image whose alpha is all zero takes its alpha
// from its mask: opaque where the mask is black, transparent where it is white. The
// result always holds width x height x 4 bytes.
std::expected<framework::WindowIconImage, support::TextError> load_window_icon(const IconResources& resources,
                                                                               std::int32_t width, std::int32_t height);

// The icon of the executable's own resources at the system's icon size; absent on any
// failure, which is not reported.
std::optional<framework::WindowIconImage> load_application_window_icon();

}  // namespace oltrevan::manifest
