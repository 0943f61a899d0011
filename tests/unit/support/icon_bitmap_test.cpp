/*
 * Builds tiny 2 x 2 icon bitmaps by hand and checks what read_icon_bitmap makes of them. Each
 * image is a 40-byte bitmap info header, an optional palette, bottom-up colour rows and a 1-bit
 * mask. The tests cover palette lookup at 8, 4 and 1 bits, top-down RGBA and mask output, the
 * monochrome flag, and refusal of forms the reader does not handle. A last test checks
 * icon_image_is_png against the eight-byte PNG signature.
 */
#include "support/icon_bitmap.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the value lowest byte first, the order the header fields are stored in.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A 2 x 2 bitmap header of `bits` a pixel with `palette` (blue, green, red, 0 each).
Bytes header(std::uint16_t bits, const Bytes& palette) {
  Bytes out;
  put32(out, 40);
  put32(out, 2);
  put32(out, 4);  // colour rows and mask rows
  // Planes 1 and the bit count, each as two little-endian bytes; bits fits in the low byte for
  // every value used here.
  out.insert(out.end(), {1, 0, static_cast<std::uint8_t>(bits), 0});
  // Compression, image size and the two resolutions, all zero; compression sits at byte 16, which
  // the refusal test overwrites.
  for (int i = 0; i < 4; ++i) put32(out, 0);
  // Colours used is the palette length in four-byte entries.
  put32(out, static_cast<std::uint32_t>(palette.size() / 4));
  put32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

// Palette: 0 red, 1 green, 2 blue.
const Bytes three_colours = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
// Mask rows bottom to top, padded to four bytes: white only at the top-right pixel.
const Bytes mask_rows = {0x00, 0, 0, 0, 0x40, 0, 0, 0};

struct PaletteCase {
  const char* name;
  std::uint16_t bits;
  Bytes colour_rows;  // bottom to top, four bytes a row
};

// Every case shows, top row: red, green; bottom row: blue, and an index past the
// palette (black).
const PaletteCase palette_cases[] = {
    {"EightBits", 8, {2, 7, 0, 0, 0, 1, 0, 0}},
    {"FourBits", 4, {0x27, 0, 0, 0, 0x01, 0, 0, 0}},
};

class IconBitmapPalette : public testing::TestWithParam<PaletteCase> {};

TEST_P(IconBitmapPalette, LooksUpColoursAndReadsTheMask) {
  const PaletteCase& c = GetParam();
  Bytes image = header(c.bits, three_colours);
  image.insert(image.end(), c.colour_rows.begin(), c.colour_rows.end());
  image.insert(image.end(), mask_rows.begin(), mask_rows.end());
  auto bitmap = support::read_icon_bitmap(image);
  ASSERT_TRUE(bitmap.has_value()) << bitmap.error().display_text();
  EXPECT_FALSE(bitmap->monochrome);
  EXPECT_EQ(bitmap->width, 2u);
  EXPECT_EQ(bitmap->height, 2u);
  // RGBA runs top row first, four bytes a pixel, so the bottom-up input rows come out in reverse
  // order.
  EXPECT_EQ(bitmap->rgba, (Bytes{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0}));
  // Mask bytes are 255 where the mask bit is set and 0 elsewhere, in the same top-down order.
  EXPECT_EQ(bitmap->mask, (Bytes{0, 255, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Cases, IconBitmapPalette, testing::ValuesIn(palette_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconBitmap, OneBitInBlackAndWhiteIsMonochrome) {
  for (const Bytes& palette : {Bytes{0, 0, 0, 0, 255, 255, 255, 0}, Bytes{255, 255, 255, 0, 0, 0, 0, 0}}) {
    Bytes image = header(1, palette);
    // 16 zero bytes: two colour rows and two mask rows of four padded bytes each.
    image.resize(image.size() + 16, 0);
    auto bitmap = support::read_icon_bitmap(image);
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_TRUE(bitmap->monochrome);
  }
}

TEST(IconBitmap, OneBitInOtherColoursIsAColourImage) {
  Bytes image = header(1, {0, 0, 255, 0, 255, 0, 0, 0});  // red, blue
  // The most significant bit is the left pixel: 0x40 makes the bottom row red then blue, and 0x80
  // makes the top row blue then red.
  image.insert(image.end(), {0x40, 0, 0, 0, 0x80, 0, 0, 0});
  image.resize(image.size() + 8, 0);
  auto bitmap = support::read_icon_bitmap(image);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_FALSE(bitmap->monochrome);
  EXPECT_EQ(bitmap->rgba, (Bytes{0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0}));
}

TEST(IconBitmap, RefusesWhatItCannotRead) {
  Bytes compressed = header(8, three_colours);
  // A nonzero compression field is refused.
  compressed[16] = 1;
  compressed.resize(compressed.size() + 16, 0);
  EXPECT_FALSE(support::read_icon_bitmap(compressed).has_value());
  Bytes sixteen_bits = header(16, {});
  sixteen_bits.resize(sixteen_bits.size() + 16, 0);
  EXPECT_FALSE(support::read_icon_bitmap(sixteen_bits).has_value());
  Bytes odd_height = header(32, {});
  // Height 3 cannot be split evenly into colour rows and mask rows.
  odd_height[8] = 3;
  odd_height.resize(odd_height.size() + 64, 0);
  EXPECT_FALSE(support::read_icon_bitmap(odd_height).has_value());
  // 39 bytes is one short of the header.
  EXPECT_FALSE(support::read_icon_bitmap(Bytes(39, 0)).has_value());
}

TEST(IconBitmap, TellsPngImagesApart) {
  EXPECT_TRUE(support::icon_image_is_png(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0}));
  EXPECT_FALSE(support::icon_image_is_png(header(32, {})));
  // Only the first four signature bytes: too short to count as PNG.
  EXPECT_FALSE(support::icon_image_is_png(Bytes{0x89, 'P', 'N', 'G'}));
}

}  // namespace
