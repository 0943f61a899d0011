// Icon images and groups made in the tests: PNG pictures with known pixels, icon
// bitmaps with their masks, and icon groups over them.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "manifest/icon_resources.hpp"

namespace icon_fixtures {

using Bytes = std::vector<std::uint8_t>;
struct Rgba {
  std::uint8_t red, green, blue, alpha;
};
using PixelAt = std::function<Rgba(std::uint32_t x, std::uint32_t y)>;

// Row-major RGBA of a width x height picture.
Bytes pixels_of(std::uint32_t width, std::uint32_t height, const PixelAt& pixel);

// An 8-bit RGBA PNG file of the picture.
Bytes png_of(std::uint32_t width, std::uint32_t height, const PixelAt& pixel);

// An icon bitmap of 24 or 32 bits a pixel (the alpha byte is written for 32), and its
// AND mask: `white_at` says where the mask is white.
Bytes bitmap_of(std::uint32_t width, std::uint32_t height, std::uint16_t bits, const PixelAt& pixel,
                const std::function<bool(std::uint32_t, std::uint32_t)>& white_at);

// An icon bitmap of one bit a pixel with a black-and-white palette.
Bytes monochrome_bitmap_of(std::uint32_t width, std::uint32_t height);

// One image of a group: its stored bytes and what the directory says of it.
struct GroupImage {
  std::uint32_t size;  // square, pixels
  std::uint16_t bit_count;
  Bytes stored;
};

// Icon resources holding `images` as identifiers 1, 2, ... under one group.
class Resources {
 public:
  explicit Resources(std::vector<GroupImage> images,
                     std::uint16_t group_id = oltrevan::manifest::application_icon_group);
  oltrevan::manifest::IconResources view() const;
  Bytes& directory() { return directory_; }

 private:
  std::vector<GroupImage> images_;
  Bytes directory_;
  mutable std::vector<oltrevan::manifest::IconGroupResource> groups_;  // points at directory_ when viewed
  std::vector<oltrevan::manifest::IconImageResource> image_resources_;
};

}  // namespace icon_fixtures
