/*
 * Builds icon test data in memory: RGBA pixel buffers, minimal PNG files, icon bitmaps with their
 * AND masks, and icon resources grouped under one directory. A caller supplies a PixelAt function
 * that is asked once for each (x, y). pixels_of gives the raw RGBA, and png_of wraps those rows in
 * an IHDR, IDAT and IEND chunk sequence whose pixel data is deflate "stored" blocks, so no
 * compressor is needed. bitmap_of and monochrome_bitmap_of write a 40-byte bitmap header,
 * bottom-up padded rows, then masks. Resources numbers the images 1, 2, ... and writes their group
 * directory; view() then copies that directory into the single group.
 */
#include "icon_fixtures.hpp"

#include <array>
#include <string_view>

#include "support/icon_directory.hpp"

namespace icon_fixtures {
namespace {

// Writes the most significant byte first, as PNG lengths, CRCs and the zlib trailer require.
void put32be(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}
// Writes the low byte first, as bitmap headers and deflate block lengths require. Only the low 16
// bits of value are kept.
void put16le(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32le(Bytes& out, std::uint32_t value) {
  put16le(out, value);
  put16le(out, value >> 16);
}

// Bitwise CRC-32, starting from all ones and inverting at the end, processing one bit of each byte
// at a time without a table. The mask (0u - (crc & 1)) is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only on those steps.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// Emits one PNG chunk as length, type, data, CRC. The CRC covers the type and the data but not the
// length, which is why both are joined in typed before hashing.
void put_chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put32be(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32be(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
Bytes zlib_stored(const Bytes& data) {
  // Starts with a two-byte zlib header. Each block holds at most 65535 bytes, the largest a 16-bit
  // stored length allows; 70000 bytes become a 65535-byte block and a final 4465-byte one.
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  // do-while so empty input still yields one final block of length zero, which keeps the stream
  // valid.
  do {
    const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
    // A header byte of 1 marks the last block; 0 marks a stored block with more to follow.
    out.push_back(at + length == data.size() ? 1 : 0);
    put16le(out, static_cast<std::uint32_t>(length));
    put16le(out, static_cast<std::uint32_t>(~length & 0xffff));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < data.size());
  // The trailer is the Adler-32 checksum of the uncompressed data, reduced modulo 65521 at each
  // byte so neither sum overflows.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) a = (a + byte) % 65521, b = (b + a) % 65521;
  put32be(out, b << 16 | a);
  return out;
}

// Bytes in one bitmap row, rounded up to a multiple of four. For example, width 16 at 1 bit gives
// (16 + 31) / 32 * 4 = 4, and width 32 at 24 bits gives 96.
std::size_t padded_row(std::uint32_t width, std::uint32_t bits) { return (std::size_t{width} * bits + 31) / 32 * 4; }

}  // namespace

// Top row first, four bytes a pixel. A 32 x 32 picture gives 4096 bytes.
Bytes pixels_of(std::uint32_t width, std::uint32_t height, const PixelAt& pixel) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba p = pixel(x, y);
      out.insert(out.end(), {p.red, p.green, p.blue, p.alpha});
    }
  return out;
}

Bytes png_of(std::uint32_t width, std::uint32_t height, const PixelAt& pixel) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32be(header, width);
  put32be(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, not interlaced
  put_chunk(out, "IHDR", header);
  const Bytes pixels = pixels_of(width, height, pixel);
  Bytes rows;
  // Each scanline is one filter byte followed by width * 4 pixel bytes, so a 32-pixel row stores
  // 129 bytes.
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    rows.insert(rows.end(), pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
  }
  put_chunk(out, "IDAT", zlib_stored(rows));
  put_chunk(out, "IEND", {});
  return out;
}

namespace {

// Writes a 40-byte info header. The height is doubled because an icon bitmap counts the colour
// rows and the mask rows together. The fields left at zero are image size, resolutions and
// important colours.
Bytes bitmap_header(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint32_t palette_size) {
  Bytes out;
  put32le(out, 40);
  put32le(out, width);
  put32le(out, height * 2);
  put16le(out, 1);
  put16le(out, bits);
  put32le(out, 0);  // no compression
  put32le(out, 0);
  put32le(out, 0);
  put32le(out, 0);
  put32le(out, palette_size);
  put32le(out, 0);
  return out;
}

// Writes a one-bit mask, bottom row first, most significant bit leftmost. For example, x = 9 sets
// 0x40 in byte 1 of its row.
void put_mask(Bytes& out, std::uint32_t width, std::uint32_t height,
              const std::function<bool(std::uint32_t, std::uint32_t)>& white_at) {
  for (std::uint32_t row = height; row-- > 0;) {  // bottom to top
    Bytes bits(padded_row(width, 1), 0);
    for (std::uint32_t x = 0; x < width; ++x)
      if (white_at(x, row)) bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), bits.begin(), bits.end());
  }
}

}  // namespace

Bytes bitmap_of(std::uint32_t width, std::uint32_t height, std::uint16_t bits, const PixelAt& pixel,
                const std::function<bool(std::uint32_t, std::uint32_t)>& white_at) {
  // Colour rows follow the header directly, with no palette. They run bottom to top in BGR order,
  // with alpha as a fourth byte only at 32 bits, and each row is padded with zeros to its
  // four-byte size before the mask is appended.
  Bytes out = bitmap_header(width, height, bits, 0);
  for (std::uint32_t row = height; row-- > 0;) {
    Bytes line;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Rgba p = pixel(x, row);
      line.insert(line.end(), {p.blue, p.green, p.red});
      if (bits == 32) line.push_back(p.alpha);
    }
    line.resize(padded_row(width, bits), 0);
    out.insert(out.end(), line.begin(), line.end());
  }
  put_mask(out, width, height, white_at);
  return out;
}

Bytes monochrome_bitmap_of(std::uint32_t width, std::uint32_t height) {
  // Declares two palette entries. The picture data is written with put_mask, so its even columns
  // get bit 1 (white) and its odd columns black, and it is followed by an all-black mask.
  Bytes out = bitmap_header(width, height, 1, 2);
  out.insert(out.end(), {0, 0, 0, 0, 255, 255, 255, 0});                                    // black, white
  put_mask(out, width, height, [](std::uint32_t x, std::uint32_t) { return x % 2 == 0; });  // the picture
  put_mask(out, width, height, [](std::uint32_t, std::uint32_t) { return false; });         // the mask
  return out;
}

// Image identifiers are positions plus one, and the directory entry i refers to image i + 1. The
// group's own directory field is left empty until view() fills it.
Resources::Resources(std::vector<GroupImage> images, std::uint16_t group_id) : images_(std::move(images)) {
  std::vector<support::IconGroupEntry> entries;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    support::IconImageFormat format{.width = images_[i].size,
                                    .height = images_[i].size,
                                    .planes = 1,
                                    .bit_count = images_[i].bit_count,
                                    .byte_size = static_cast<std::uint32_t>(images_[i].stored.size())};
    entries.push_back({format, static_cast<std::uint16_t>(i + 1)});
  }
  directory_ = support::write_icon_group_directory(entries);
  groups_.push_back({group_id, oltrevan::manifest::application_icon_language, {}});
  for (std::size_t i = 0; i < images_.size(); ++i)
    image_resources_.push_back({static_cast<std::uint16_t>(i + 1), images_[i].stored});
}

oltrevan::manifest::IconResources Resources::view() const {
  // groups_ is mutable so this const method can copy in the current directory_. That way, bytes
  // changed through directory() after construction, such as a truncation, show up in every view.
  groups_.front().directory = directory_;  // as the test may have changed it
  return {groups_, image_resources_};
}

}  // namespace icon_fixtures
