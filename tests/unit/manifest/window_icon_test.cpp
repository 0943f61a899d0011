/*
 * Tests load_window_icon against icon groups built in memory with icon_fixtures. A table of cases
 * varies the requested size, the image format (PNG, 24- or 32-bit bitmap, monochrome) and the
 * damage done to the data. Each case checks whether an icon comes back, its size and its pixels,
 * and that loading prints nothing. Further tests check the icon group embedded for the executable
 * against the committed PNG files, and the window icon that build_application_manifest carries at
 * the system icon size.
 */
#include "manifest/window_icon.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/images.hpp"
#include "icon_fixtures.hpp"
#include "manifest/application_manifest.hpp"
#include "support/icon_directory.hpp"

namespace {

using icon_fixtures::Bytes;
using icon_fixtures::GroupImage;
using icon_fixtures::Resources;
using icon_fixtures::Rgba;
using oltrevan::manifest::load_window_icon;

// Each image of the test group in a colour of its own, so the pixels tell which was taken.
constexpr Rgba colour_of_image[] = {{200, 0, 0, 255},   {0, 200, 0, 255},   {0, 0, 200, 255},
                                    {200, 200, 0, 255}, {0, 200, 200, 255}, {200, 0, 200, 255}};
// Entry i of colour_of_image colours the image of this size. The cases expect a request to take
// the smallest image at least as large as its larger side, or the 256 image when none is large
// enough. For example, 20 takes 24, 40 takes 48, 100 takes 256, and 300 also takes 256.
constexpr std::uint32_t group_sizes[] = {16, 24, 32, 48, 64, 256};

// A picture whose colour and alpha change from pixel to pixel.
Rgba varied(std::uint32_t x, std::uint32_t y) {
  // All four channels stay below 256 for a 32-pixel picture (31 * 8 = 248), so no byte wraps. The
  // alpha varies as well, for example (x = 1, y = 2) gives 46, and (0, 0) is fully transparent.
  return {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), static_cast<std::uint8_t>(x ^ y),
          static_cast<std::uint8_t>((x * 32 + y * 7) % 256)};
}

// The six sizes as PNG images; image 3 (32 px) is `varied`, the others one colour each.
Resources png_group() {
  std::vector<GroupImage> images;
  for (std::size_t i = 0; i < std::size(group_sizes); ++i) {
    const Rgba colour = colour_of_image[i];
    auto pixel = group_sizes[i] == 32
                     ? icon_fixtures::PixelAt(varied)
                     : icon_fixtures::PixelAt([colour](std::uint32_t, std::uint32_t) { return colour; });
    // Every entry declares 32 bits, so only the size tells the images apart in the directory.
    images.push_back({group_sizes[i], 32, icon_fixtures::png_of(group_sizes[i], group_sizes[i], pixel)});
  }
  return Resources(std::move(images));
}

// Marks every third diagonal as white, for example (0, 0) and (1, 2), so the expected alpha
// differs from pixel to pixel.
bool mask_white_at(std::uint32_t x, std::uint32_t y) { return (x + y) % 3 == 0; }

// Used for the 24-bit bitmap, where no alpha byte is written, so the expected alpha can come only
// from the mask.
Rgba opaque_varied(std::uint32_t x, std::uint32_t y) {
  Rgba p = varied(x, y);
  p.alpha = 255;
  return p;
}

// Width and height default to zero, so an absent outcome can be written as {false}.
struct Outcome {
  bool present;
  std::uint32_t width = 0, height = 0;
};

struct LoadCase {
  const char* name;
  std::function<Resources()> resources;
  std::int32_t width, height;
  Outcome expected;
  // Checks of the pixels of a loaded icon; none for absent ones.
  std::function<void(const framework::WindowIconImage&)> check_pixels = {};
};

// Colour may differ by the tolerance, allowing for rounding when a uniform image is rescaled, but
// alpha must match exactly. ASSERT stops at the first bad pixel rather than reporting thousands of
// them.
void expect_every_pixel(const framework::WindowIconImage& icon, Rgba want, int tolerance) {
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    ASSERT_NEAR(icon.rgba[i], want.red, tolerance) << "pixel " << i / 4;
    ASSERT_NEAR(icon.rgba[i + 1], want.green, tolerance) << "pixel " << i / 4;
    ASSERT_NEAR(icon.rgba[i + 2], want.blue, tolerance) << "pixel " << i / 4;
    ASSERT_EQ(icon.rgba[i + 3], want.alpha) << "pixel " << i / 4;
  }
}

// A group holding only this image, as identifier 1.
Resources single(GroupImage image) { return Resources({std::move(image)}); }

// Widths and heights are signed so the zero and negative requests can be expressed. The
// expectations for those requests match the 32 x 32 system icon size checked in
// ManifestCarriesImage3AtTheSystemIconSize.
const LoadCase load_cases[] = {
    {"SizeZeroBecomes32",
     png_group,
     0,
     0,
     {true, 32, 32},
     [](const auto& icon) { EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, varied)); }},
    {"NegativeSizeBecomes32",
     png_group,
     -1,
     32,
     {true, 32, 32},
     [](const auto& icon) { EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, varied)); }},
    {"Size32TakesImage3Unscaled",
     png_group,
     32,
     32,
     {true, 32, 32},
     [](const auto& icon) {
       EXPECT_EQ(icon.rgba.size(), 4096u);
       EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, varied));  // alpha too, byte for byte
     }},
    {"Size16TakesImage1",
     png_group,
     16,
     16,
     {true, 16, 16},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[0], 0); }},
    {"Size20ShrinksImage2",
     png_group,
     20,
     20,
     {true, 20, 20},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[1], 1); }},
    {"Size40ShrinksImage4",
     png_group,
     40,
     40,
     {true, 40, 40},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[3], 1); }},
    {"Size100ShrinksImage6",
     png_group,
     100,
     100,
     {true, 100, 100},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[5], 1); }},
    {"Size300EnlargesImage6",
     png_group,
     300,
     300,
     {true, 300, 300},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[5], 1); }},
    {"WideSizeScalesBothWays",
     png_group,
     48,
     24,
     {true, 48, 24},
     [](const auto& icon) { expect_every_pixel(icon, colour_of_image[3], 1); }},
    {"BitmapWithAlphaKeepsIt",
     [] {
       // Alpha here is not all zero, so the expected result is the stored alpha unchanged and the
       // mask is ignored.
       return single({32, 32, icon_fixtures::bitmap_of(32, 32, 32, varied, mask_white_at)});
     },
     32,
     32,
     {true, 32, 32},
     [](const auto& icon) { EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, varied)); }},
    {"BitmapWithoutAlphaTakesTheMask",
     [] {
       // Every alpha byte is zero, so the loaded alpha is expected to come from the mask instead.
       auto zero_alpha = [](std::uint32_t x, std::uint32_t y) {
         return Rgba{varied(x, y).red, varied(x, y).green, varied(x, y).blue, 0};
       };
       return single({32, 32, icon_fixtures::bitmap_of(32, 32, 32, zero_alpha, mask_white_at)});
     },
     32,
     32,
     {true, 32, 32},
     [](const auto& icon) {
       EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, [](std::uint32_t x, std::uint32_t y) {
                   Rgba p = varied(x, y);
                   p.alpha = mask_white_at(x, y) ? 0 : 255;  // opaque where black, clear where white
                   return p;
                 }));
     }},
    {"TwentyFourBitBitmapTakesTheMask",
     [] {
       return single({32, 24, icon_fixtures::bitmap_of(32, 32, 24, opaque_varied, mask_white_at)});
     },
     32,
     32,
     {true, 32, 32},
     [](const auto& icon) {
       EXPECT_EQ(icon.rgba, icon_fixtures::pixels_of(32, 32, [](std::uint32_t x, std::uint32_t y) {
                   Rgba p = varied(x, y);
                   p.alpha = mask_white_at(x, y) ? 0 : 255;
                   return p;
                 }));
     }},
    {"ScaledBitmapWithoutAlphaKeepsAMaskOfTwoValues",
     [] {
       // A 16-pixel image doubled to 32: mask columns 8 and up become columns 16 and up. Alpha
       // must stay exactly 0 or 255 across the scaling, with no blended edge.
       auto blue = [](std::uint32_t, std::uint32_t) { return Rgba{0, 0, 250, 0}; };
       return single(
           {16, 32, icon_fixtures::bitmap_of(16, 16, 32, blue, [](std::uint32_t x, std::uint32_t) { return x >= 8; })});
     },
     32,
     32,
     {true, 32, 32},
     [](const auto& icon) {
       for (std::uint32_t y = 0; y < 32; ++y)
         for (std::uint32_t x = 0; x < 32; ++x) {
           const std::uint8_t* p = &icon.rgba[(y * 32 + x) * 4];
           ASSERT_EQ(p[3], x >= 16 ? 0 : 255) << x << "," << y;
           ASSERT_EQ(p[2], 250) << x << "," << y;  // the colour survives the scaling
         }
     }},
    {"MonochromeIsAbsent",
     [] {
       // Directory entry and bitmap both at one bit a pixel. MonochromeSaysSo checks the error
       // message for the same input.
       return single({32, 1, icon_fixtures::monochrome_bitmap_of(32, 32)});
     },
     32,
     32,
     {false}},
    {"MissingGroupIsAbsent",
     [] {
       // Group identifier 1 instead of the application icon group, so no group is found.
       return Resources({{32, 32, icon_fixtures::png_of(32, 32, varied)}}, 1);
     },
     32,
     32,
     {false}},
    {"TruncatedDirectoryIsAbsent",
     [] {
       Resources resources = png_group();
       // Dropping the last byte cuts the final directory entry short.
       resources.directory().resize(resources.directory().size() - 1);
       return resources;
     },
     32,
     32,
     {false}},
    {"DirectoryOfNoImageIsAbsent", [] { return Resources({}); }, 32, 32, {false}},
    {"CorruptPngIsAbsent",
     [] {
       Bytes png = icon_fixtures::png_of(32, 32, varied);
       // A 32 x 32 PNG here is 4196 bytes. Byte 2098 lies inside the IDAT data, which begins at
       // byte 41.
       png[png.size() / 2] ^= 0xff;  // breaks the picture's checksum
       return single({32, 32, png});
     },
     32,
     32,
     {false}},
    {"TruncatedPngIsAbsent",
     [] {
       Bytes png = icon_fixtures::png_of(32, 32, varied);
       png.resize(png.size() / 2);
       return single({32, 32, png});
     },
     32,
     32,
     {false}},
    {"TruncatedBitmapIsAbsent",
     [] {
       Bytes bitmap = icon_fixtures::bitmap_of(32, 32, 32, varied, mask_white_at);
       // Removes the last byte of the AND mask, the final section of the bitmap.
       bitmap.resize(bitmap.size() - 1);
       return single({32, 32, bitmap});
     },
     32,
     32,
     {false}},
};

class LoadWindowIcon : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadWindowIcon, GivesTheExpectedIconOrNoneSilently) {
  const LoadCase& c = GetParam();
  const Resources resources = c.resources();
  // Both streams are captured so the case can require that loading, including a failed load,
  // writes nothing.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto icon = load_window_icon(resources.view(), c.width, c.height);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out + err, "");
  // The error text is printed only when presence does not match the expectation, to explain the
  // failure.
  ASSERT_EQ(icon.has_value(), c.expected.present) << (icon ? "" : icon.error().display_text());
  if (!icon) return;
  EXPECT_EQ(icon->width, c.expected.width);
  EXPECT_EQ(icon->height, c.expected.height);
  // Guards check_pixels, which indexes rgba as width * height * 4 bytes.
  ASSERT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
  if (c.check_pixels) c.check_pixels(*icon);
}

// Test names come from the case names, so each name must be unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, LoadWindowIcon, testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadWindowIcon, MonochromeSaysSo) {
  const Resources resources({{32, 1, icon_fixtures::monochrome_bitmap_of(32, 32)}});
  auto icon = load_window_icon(resources.view(), 32, 32);
  ASSERT_FALSE(icon.has_value());
  EXPECT_EQ(icon.error().display_text(), "monochrome icons are not supported");
}

Bytes read_file(const std::string& path) {
  // An unopenable file gives an empty result, so the comparisons that follow fail rather than
  // throw.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExecutableIcon, GroupListsTheSixPngImagesByIdentifier) {
  const auto resources = oltrevan::manifest::executable_icon_resources();
  ASSERT_EQ(resources.groups.size(), 1u);
  EXPECT_EQ(resources.groups[0].id, 32512);
  EXPECT_EQ(resources.groups[0].language, 1033);
  auto entries = support::read_icon_group_directory(resources.groups[0].directory);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 6u);
  // 256 is written as 0 in the directory.
  const std::uint8_t written_sizes[] = {16, 24, 32, 48, 64, 0};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& entry = (*entries)[i];
    const auto& stored = resources.groups[0].directory;
    // The group directory has a 6-byte header followed by one 14-byte entry per image, whose first
    // byte is the width. So entry i's width sits at 6 + i * 14.
    EXPECT_EQ(stored[6 + i * 14], written_sizes[i]);
    EXPECT_EQ(entry.format.width, group_sizes[i]);
    EXPECT_EQ(entry.format.height, group_sizes[i]);
    EXPECT_EQ(entry.format.planes, 1);
    EXPECT_EQ(entry.format.bit_count, 32);
    EXPECT_EQ(entry.image_id, i + 1);
    ASSERT_EQ(resources.images[i].id, i + 1);
    // The committed PNG file itself: 8 bits a channel, RGBA (colour type 6).
    const auto& image = resources.images[i].image;
    const std::string name = std::to_string(group_sizes[i]) + "x" + std::to_string(group_sizes[i]) + ".png";
    EXPECT_EQ(Bytes(image.begin(), image.end()), read_file(std::string(OLTREVAN_SOURCE_DIR) + "/icons/" + name));
    ASSERT_GT(image.size(), 26u);
    // Offset 24 is the eight-byte signature, then the IHDR length, type, width and height (4 bytes
    // each), leaving the bit depth at 24 and the colour type at 25.
    EXPECT_EQ(image[24], 8) << name;
    EXPECT_EQ(image[25], 6) << name;
    EXPECT_EQ(entry.format.byte_size, image.size());
  }
}

TEST(ExecutableIcon, ManifestCarriesImage3AtTheSystemIconSize) {
  // The manifest's icon is expected to be image 3 because the system icon size is 32 x 32 here. A
  // different system size would select a different image.
  const framework::IconSize size = framework::system_icon_size();
  EXPECT_EQ(size.width, 32);
  EXPECT_EQ(size.height, 32);
  const auto manifest = oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table());
  ASSERT_TRUE(manifest.window_icon.has_value());
  EXPECT_EQ(manifest.window_icon->width, 32u);
  EXPECT_EQ(manifest.window_icon->height, 32u);
  const Bytes png = read_file(std::string(OLTREVAN_SOURCE_DIR) + "/icons/32x32.png");
  auto decoded = framework::decode_png(png);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(manifest.window_icon->rgba, decoded->rgba);
}

TEST(ExecutableIcon, PackagingIconsAreInTheRepository) {
  // Paths are relative to the source directory, and each must name a regular file rather than a
  // directory.
  for (std::string_view icon : oltrevan::manifest::packaging_icons)
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(OLTREVAN_SOURCE_DIR) / icon)) << icon;
}

}  // namespace
