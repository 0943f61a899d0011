// The icon-directory format: the list of images that starts an icon file (.ico) and,
// with resource identifiers in place of file offsets, makes an icon group resource.
// All numbers are little-endian. Header: reserved 0, type 1 (icon), image count (16 bits
// each). Each entry: width, height, palette size, reserved (a byte each; a size of 0
// stands for 256), planes, bits per pixel (16 bits each), byte size of the image (32),
// then the image's file offset (32 bits, icon file) or identifier (16 bits, group).
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/text_error.hpp"

namespace support {

// What a directory entry says of one image.
struct IconImageFormat {
  std::uint32_t width = 0;  // pixels, 1 to 256
  std::uint32_t height = 0;
  std::uint8_t palette_size = 0;  // 0 when the image has no palette or one of 256 colours
  std::uint16_t planes = 0;
  std::uint16_t bit_count = 0;  // bits per pixel
  std::uint32_t byte_size = 0;  // bytes of the stored image
};

struct IconFileEntry {
  IconImageFormat format;
  std::uint32_t offset = 0;  // where the image starts in the file
};

struct IconGroupEntry {
  IconImageFormat format;
  std::uint16_t image_id = 0;  // the icon image resource that holds the image
};

// The entries of an icon file; every image must lie inside `file`.
std::expected<std::vector<IconFileEntry>, TextError> read_icon_file_directory(std::span<const std::uint8_t> file);

// The entries of an icon group resource. Bytes after the last entry are ignored.
std::expected<std::vector<IconGroupEntry>, TextError> read_icon_group_directory(std::span<const std::uint8_t> group);

// The bytes of an icon group resource listing `entries` in their order.
std::vector<std::uint8_t> write_icon_group_directory(std::span<const IconGroupEntry> entries);

// The entry the system's icon loader takes for an icon shown at width x height on a
// display of `display_bits` colour depth; none when `entries` is empty. First the
// colour depth: the deepest not above the display's (the shallowest when all are
// deeper). Among the entries of that depth, the size: an exact fit; else the smallest
// entry at least as large both ways (shrinking loses less than enlarging); else the
// largest. Ties go to the earlier entry.
std::optional<std::size_t> choose_icon_image(std::span<const IconGroupEntry> entries, std::uint32_t width,
                                             std::uint32_t height, std::uint16_t display_bits = 32);

}  // namespace support
