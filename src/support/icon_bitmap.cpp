/*
 * Decodes one icon image stored as a device-independent bitmap into top-to-bottom RGBA pixels and
 * a one-byte-a-pixel AND mask, and tells PNG images apart by their signature. read_icon_bitmap
 * checks the header fields and reads the palette for depths up to 8 bits. It then checks that all
 * colour and mask rows are present and walks the rows in reverse to turn them upright. row_bytes
 * sizes each padded row, and palette_index pulls packed indices out of both the colour rows and
 * the mask.
 */
#include "support/icon_bitmap.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "support/little_endian.hpp"

namespace support {
namespace {

constexpr std::array<std::uint8_t, 8> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t minimum_header_size = 40;
// Larger images are not icons; the bound keeps every size computation small.
constexpr std::int64_t largest_side = 4096;

std::unexpected<TextError> failure(std::string text) { return std::unexpected(TextError{std::move(text)}); }

// Rows are padded to whole 32-bit words. For example, 5 pixels at 4 bits take 20 bits, and (20 +
// 31) / 32 = 1 word, so 4 bytes; 33 pixels at 1 bit take 64 bits, so 8 bytes.
std::size_t row_bytes(std::uint32_t width, std::uint32_t bits) { return (std::size_t{width} * bits + 31) / 32 * 4; }

struct PaletteColour {
  std::uint8_t red, green, blue;
  bool operator==(const PaletteColour&) const = default;
};

bool black_and_white(std::span<const PaletteColour> palette) {
  constexpr PaletteColour black{0, 0, 0}, white{255, 255, 255};
  return palette.size() == 2 &&
         ((palette[0] == black && palette[1] == white) || (palette[0] == white && palette[1] == black));
}

// The palette index of pixel `x` in a row of 1, 4 or 8 bits a pixel.
std::size_t palette_index(const std::uint8_t* row, std::uint32_t x, std::uint32_t bits) {
  const std::size_t bit = std::size_t{x} * bits;
  // Pixels are packed from the high bits down. At 4 bits, x = 0 sits under shift 4 and x = 1 under
  // shift 0; at 8 bits the shift is always 0.
  const unsigned shift = 8 - bits - bit % 8;
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

}  // namespace

bool icon_image_is_png(std::span<const std::uint8_t> image) {
  return image.size() >= png_signature.size() && std::equal(png_signature.begin(), png_signature.end(), image.begin());
}

std::expected<IconBitmap, TextError> read_icon_bitmap(std::span<const std::uint8_t> image) {
  if (image.size() < minimum_header_size) return failure("the bitmap header is cut short");
  const std::uint32_t header_size = read_little_endian_32(image, 0);
  const auto width = static_cast<std::int32_t>(read_little_endian_32(image, 4));
  const auto both_heights = static_cast<std::int32_t>(read_little_endian_32(image, 8));
  const std::uint16_t bits = read_little_endian_16(image, 14);
  const std::uint32_t compression = read_little_endian_32(image, 16);
  const std::uint32_t palette_used = read_little_endian_32(image, 32);
  // A size below 40 would overlap the fields already read, and one above the image length would
  // start the palette outside it. This check also keeps `at` within the image, so the subtractions
  // below cannot wrap.
  if (header_size < minimum_header_size || header_size > image.size()) return failure("bad bitmap header size");
  // Icon bitmaps run bottom to top and hold the colour rows and the mask rows.
  if (width <= 0 || width > largest_side || both_heights <= 0 || both_heights % 2 != 0 ||
      both_heights / 2 > largest_side)
    return failure("bad bitmap size");
  if (compression != 0) return failure("compressed icon bitmaps are not supported");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return failure("icon bitmaps of " + std::to_string(bits) + " bits a pixel are not supported");

  IconBitmap bitmap;
  bitmap.width = static_cast<std::uint32_t>(width);
  bitmap.height = static_cast<std::uint32_t>(both_heights / 2);

  std::vector<PaletteColour> palette;
  std::size_t at = header_size;
  if (bits <= 8) {
    const std::size_t full = std::size_t{1} << bits;
    // A stated palette size of 0 means the full 2^bits entries; a larger stated size is cut to
    // that, so the reads below stay within the palette's room.
    const std::size_t count = palette_used == 0 ? full : std::min<std::size_t>(palette_used, full);
    if (image.size() - at < count * 4) return failure("the bitmap palette is cut short");
    // Palette entries are stored blue, green, red, unused, and each is turned around into red,
    // green, blue here.
    for (std::size_t i = 0; i < count; ++i, at += 4) palette.push_back({image[at + 2], image[at + 1], image[at]});
  }

  const std::size_t colour_row = row_bytes(bitmap.width, bits);
  const std::size_t mask_row = row_bytes(bitmap.width, 1);
  const std::size_t rows = bitmap.height;
  // With each side at most 4096 and at most 32 bits a pixel, a colour row is at most 16384 bytes,
  // so this product stays small.
  if (image.size() - at < (colour_row + mask_row) * rows) return failure("the bitmap rows are cut short");
  // This comes after the length test, so a cut-short monochrome icon still fails; a monochrome
  // result leaves rgba and mask empty.
  if (bits == 1 && black_and_white(palette)) {
    bitmap.monochrome = true;
    return bitmap;
  }

  const std::uint8_t* colour_rows = image.data() + at;
  // The mask rows follow straight after all the colour rows.
  const std::uint8_t* mask_rows = colour_rows + colour_row * rows;
  bitmap.rgba.resize(std::size_t{bitmap.width} * rows * 4);
  bitmap.mask.resize(std::size_t{bitmap.width} * rows);
  for (std::size_t y = 0; y < rows; ++y) {
    // Output row 0 comes from the last stored row.
    const std::size_t stored_row = rows - 1 - y;  // stored bottom to top
    const std::uint8_t* source = colour_rows + stored_row * colour_row;
    const std::uint8_t* mask = mask_rows + stored_row * mask_row;
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      std::uint8_t* pixel = &bitmap.rgba[(y * bitmap.width + x) * 4];
      if (bits == 32) {
        // 32-bit pixels are stored blue, green, red, alpha.
        pixel[0] = source[x * 4 + 2], pixel[1] = source[x * 4 + 1], pixel[2] = source[x * 4],
        pixel[3] = source[x * 4 + 3];
      } else if (bits == 24) {
        pixel[0] = source[x * 3 + 2], pixel[1] = source[x * 3 + 1], pixel[2] = source[x * 3], pixel[3] = 0;
      } else {
        const std::size_t index = palette_index(source, x, bits);
        // An index past the palette shows black.
        const PaletteColour colour = index < palette.size() ? palette[index] : PaletteColour{0, 0, 0};
        pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue, pixel[3] = 0;
      }
      // The mask reuses palette_index at one bit a pixel, and a set bit marks a transparent pixel.
      bitmap.mask[y * bitmap.width + x] = palette_index(mask, x, 1) ? 255 : 0;
    }
  }
  return bitmap;
}

}  // namespace support
