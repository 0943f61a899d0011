// Icon images stored as device-independent bitmaps (the older of the two ways an icon
// image is stored; the other is PNG). Layout, little-endian: an information header of
// at least 40 bytes (header size, width, height of the colour rows and the mask rows
// together, planes, bits per pixel, compression 0, ..., palette size at byte 32), the
// palette for depths of 1, 4 and 8 bits (blue, green, red, unused), the colour rows,
// then the AND mask at one bit a pixel. Rows run bottom to top, each padded to four
// bytes.
#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "support/text_error.hpp"

namespace support {

struct IconBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // One bit a pixel with a black-and-white palette: an icon of masks only, without
  // colour. Nothing else is filled in then.
  bool monochrome = false;
  // Red, green, blue, alpha, rows top to bottom. The alpha is the stored one for 32 bits
  // a pixel and 0 for the other depths, which store none.
  std::vector<std::uint8_t> rgba;
  // The AND mask, one byte a pixel, rows top to bottom: 0 where it is black (the colour
  // shows), 255 where it is white (the pixel is transparent).
  std::vector<std::uint8_t> mask;
};

// Whether an icon image is stored as PNG (it starts with the PNG signature).
bool icon_image_is_png(std::span<const std::uint8_t> image);

// Reads an icon image stored as a bitmap of 1, 4, 8, 24 or 32 bits a pixel, without
// compression.
std::expected<IconBitmap, TextError> read_icon_bitmap(std::span<const std::uint8_t> image);

}  // namespace support
