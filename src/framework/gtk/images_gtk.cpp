#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstring>
#include <new>

#include "framework/images.hpp"

namespace framework {
namespace {

// The pixels of an 8-bit RGBA pixbuf, rows packed without padding.
RgbaImage copy_pixels(GdkPixbuf* pixbuf) {
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  const std::size_t row = std::size_t{image.width} * 4;
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  image.rgba.resize(row * image.height);
  for (std::size_t y = 0; y < image.height; ++y) std::memcpy(&image.rgba[y * row], pixels + y * stride, row);
  return image;
}

// Whether the chunks run whole up to the closing IEND chunk. The library's incremental
// loader hands out a partly filled picture for a file cut short; this refuses one.
bool complete_png(std::span<const std::uint8_t> encoded) {
  constexpr std::size_t signature_size = 8, chunk_frame = 12;  // length, type, then the checksum
  std::size_t at = signature_size;
  while (at <= encoded.size() && encoded.size() - at >= chunk_frame) {
    const std::size_t length = std::size_t{encoded[at]} << 24 | std::size_t{encoded[at + 1]} << 16 |
                               std::size_t{encoded[at + 2]} << 8 | encoded[at + 3];
    if (length > encoded.size() - at - chunk_frame) return false;
    if (std::memcmp(&encoded[at + 4], "IEND", 4) == 0) return true;
    at += chunk_frame + length;
  }
  return false;
}

}  // namespace

std::expected<RgbaImage, FrameworkError> decode_png(std::span<const std::uint8_t> encoded) {
  if (!complete_png(encoded))
    return std::unexpected(FrameworkError(FrameworkError::Kind::platform, "the PNG picture is cut short"));
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  if (!loader) {
    FrameworkError failure(FrameworkError::Kind::platform, error ? error->message : "no PNG decoder");
    g_clear_error(&error);
    return std::unexpected(std::move(failure));
  }
  // The loader is always closed, so that a failed decode leaves nothing behind.
  const bool written = gdk_pixbuf_loader_write(loader, encoded.data(), encoded.size(), &error);
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!decoded) {
    FrameworkError failure(FrameworkError::Kind::platform, error ? error->message : "the PNG picture is incomplete");
    g_clear_error(&error);
    g_object_unref(loader);
    return std::unexpected(std::move(failure));
  }
  GdkPixbuf* with_alpha = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);  // a copy, opaque when it had no alpha
  g_object_unref(loader);
  if (!with_alpha) throw std::bad_alloc();  // the library's only failure here
  RgbaImage image = copy_pixels(with_alpha);
  g_object_unref(with_alpha);
  return image;
}

RgbaImage scale_image(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == width && image.height == height) return image;
  GdkPixbuf* source =
      gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                               static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
  GdkPixbuf* scaled =
      gdk_pixbuf_scale_simple(source, static_cast<int>(width), static_cast<int>(height), GDK_INTERP_BILINEAR);
  g_object_unref(source);
  if (!scaled) throw std::bad_alloc();  // the library's only failure here
  RgbaImage result = copy_pixels(scaled);
  g_object_unref(scaled);
  return result;
}

IconSize system_icon_size() {
  // The toolkit's size for a full application icon; its table needs no display.
  gint width = 0, height = 0;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DND, &width, &height)) return {};
  return {width, height};
}

}  // namespace framework
