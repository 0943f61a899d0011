/*
 * Loads the application's window icon from the executable's icon resources at the system icon
 * size. The group is found by its fixed id, its directory picks one image for the wanted size, and
 * that image is decoded as PNG or as an icon bitmap and scaled to that size. Every failed step
 * returns a TextError naming what was missing or invalid.
 */
#include "manifest/window_icon.hpp"

#include <algorithm>

#include "framework/images.hpp"
#include "support/icon_bitmap.hpp"
#include "support/icon_directory.hpp"

namespace oltrevan::manifest {
namespace {

constexpr std::int32_t fallback_icon_size = 32;

std::unexpected<support::TextError> failure(std::string text) {
  return std::unexpected(support::TextError{std::move(text)});
}

// Returns the group in application_icon_language if one exists, else the first group with the id
// in any language, else null; a later group in our language still beats an earlier one in another.
const IconGroupResource* find_group(const IconResources& resources, std::uint16_t id) {
  const IconGroupResource* found = nullptr;
  for (const IconGroupResource& group : resources.groups) {
    if (group.id != id) continue;
    if (group.language == application_icon_language) return &group;
    if (!found) found = &group;  // another language serves when ours is missing
  }
  return found;
}

// The first image with the id, or null.
const IconImageResource* find_image(const IconResources& resources, std::uint16_t id) {
  auto image = std::ranges::find(resources.images, id, &IconImageResource::id);
  return image == resources.images.end() ? nullptr : &*image;
}

// The mask stretched to width x height, nearest pixel: it stays black and white.
std::vector<std::uint8_t> scale_mask(const support::IconBitmap& bitmap, std::uint32_t width, std::uint32_t height) {
  // Nearest-pixel scaling: the source index is destination index × source size ÷ destination size,
  // taken in 64 bits so the product cannot overflow; e.g. a 16-wide mask scaled to 32 maps x = 5
  // to 5 × 16 / 32 = 2.
  std::vector<std::uint8_t> scaled(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t from_y = std::uint64_t{y} * bitmap.height / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t from_x = std::uint64_t{x} * bitmap.width / width;
      scaled[std::size_t{y} * width + x] = bitmap.mask[from_y * bitmap.width + from_x];
    }
  }
  return scaled;
}

bool alpha_all_zero(const std::vector<std::uint8_t>& rgba) {
  // Starts at byte 3 and steps by 4, reading only the alpha byte of each RGBA pixel; an empty
  // buffer counts as all zero.
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 0) return false;
  return true;
}

std::expected<framework::RgbaImage, support::TextError> load_bitmap_image(std::span<const std::uint8_t> stored,
                                                                          std::uint32_t width, std::uint32_t height) {
  auto bitmap = support::read_icon_bitmap(stored);
  if (!bitmap) return std::unexpected(std::move(bitmap.error()));
  if (bitmap->monochrome) return failure("monochrome icons are not supported");
  framework::RgbaImage colour{std::move(bitmap->rgba), bitmap->width, bitmap->height};
  // Any nonzero alpha means the image carries its own transparency, so it is scaled as is and the
  // mask is ignored.
  if (!alpha_all_zero(colour.rgba)) return framework::scale_image(colour, width, height);

  // Without alpha the mask says what shows. The colour is scaled as if opaque (a filter
  // weighing colours by a zero alpha would lose them); the mask is applied after.
  for (std::size_t i = 3; i < colour.rgba.size(); i += 4) colour.rgba[i] = 255;
  framework::RgbaImage scaled = framework::scale_image(colour, width, height);
  const std::vector<std::uint8_t> mask = scale_mask(*bitmap, width, height);
  // A zero mask value marks a shown pixel (alpha 255); any other value makes it fully transparent.
  for (std::size_t i = 0; i < mask.size(); ++i) scaled.rgba[i * 4 + 3] = mask[i] == 0 ? 255 : 0;
  return scaled;
}

}  // namespace

std::expected<framework::WindowIconImage, support::TextError> load_window_icon(const IconResources& resources,
                                                                               std::int32_t width,
                                                                               std::int32_t height) {
  // Zero or negative sizes fall back to 32, e.g. 0 × 48 becomes 32 × 48, so the casts below never
  // see a negative.
  if (width <= 0) width = fallback_icon_size;
  if (height <= 0) height = fallback_icon_size;
  const auto wanted_width = static_cast<std::uint32_t>(width), wanted_height = static_cast<std::uint32_t>(height);

  const IconGroupResource* group = find_group(resources, application_icon_group);
  if (!group) return failure("no icon group " + std::to_string(application_icon_group));
  auto entries = support::read_icon_group_directory(group->directory);
  if (!entries) return std::unexpected(std::move(entries.error()));
  auto chosen = support::choose_icon_image(*entries, wanted_width, wanted_height);
  // An empty choice is reported as a group that lists no image.
  if (!chosen) return failure("the icon group lists no image");
  const std::uint16_t image_id = (*entries)[*chosen].image_id;
  const IconImageResource* image = find_image(resources, image_id);
  if (!image) return failure("no icon image " + std::to_string(image_id));

  std::expected<framework::RgbaImage, support::TextError> pixels;
  if (support::icon_image_is_png(image->image)) {
    auto decoded = framework::decode_png(image->image);
    if (!decoded) return failure(decoded.error().display_text());
    // PNG images are decoded and scaled to the wanted size like bitmaps, but skip the mask
    // handling.
    pixels = framework::scale_image(*decoded, wanted_width, wanted_height);
  } else {
    pixels = load_bitmap_image(image->image, wanted_width, wanted_height);
    if (!pixels) return std::unexpected(pixels.error());
  }
  return framework::WindowIconImage{std::move(pixels->rgba), pixels->width, pixels->height};
}

std::optional<framework::WindowIconImage> load_application_window_icon() {
  const framework::IconSize size = framework::system_icon_size();
  auto icon = load_window_icon(executable_icon_resources(), size.width, size.height);
  if (!icon) return std::nullopt;  // the windows go without an icon; nobody is told
  return std::move(*icon);
}

}  // namespace oltrevan::manifest
