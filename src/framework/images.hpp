// Pictures as plain pixels, decoded and scaled by the platform's image library, and
// the size at which the system shows application icons.
#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "framework/error.hpp"

namespace framework {

struct RgbaImage {
  std::vector<std::uint8_t> rgba;  // red, green, blue, alpha; rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes a whole PNG picture (one cut short is an error) to 8 bits a channel; a
// picture without alpha comes out opaque.
// Callable from any thread.
std::expected<RgbaImage, FrameworkError> decode_png(std::span<const std::uint8_t> encoded);

// `image` resampled to width x height (both at least 1) with a smoothing filter that
// weighs each colour by its alpha. Callable from any thread.
RgbaImage scale_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

struct IconSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The size, in pixels, at which the system shows an application's icon (in its task
// switcher, for instance). Needs no display; callable from any thread.
IconSize system_icon_size();

}  // namespace framework
