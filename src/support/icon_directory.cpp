/*
 * Reads and writes the icon directory shared by icon files and icon group resources, and picks the
 * image an icon loader would take from a group. Both readers go through entry_count, which checks
 * the reserved and type fields and that every fixed-size entry fits. They then decode the common
 * fields with read_format and differ only in the last field, a file offset or an image identifier.
 * The writer emits the group layout back, and choose_icon_image ranks entries first by colour
 * depth, then by how well their size fits, through SizeFit's ordering.
 */
#include "support/icon_directory.hpp"

#include <algorithm>

#include "support/little_endian.hpp"

namespace support {
namespace {

constexpr std::size_t header_size = 6;
constexpr std::size_t file_entry_size = 16;
constexpr std::size_t group_entry_size = 14;
constexpr std::uint16_t icon_type = 1;

void write16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void write32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  write16(out, static_cast<std::uint16_t>(value));
  write16(out, static_cast<std::uint16_t>(value >> 16));
}

// A stored 0 means 256, so one byte covers sizes 1 to 256.
std::uint32_t stored_size(std::uint8_t byte) { return byte == 0 ? 256 : byte; }

// The header's image count, once the header and all `entry_size`-byte entries fit.
std::expected<std::size_t, TextError> entry_count(std::span<const std::uint8_t> bytes, std::size_t entry_size) {
  if (bytes.size() < header_size) return std::unexpected(TextError{"the icon directory is cut short"});
  if (read_little_endian_16(bytes, 0) != 0 || read_little_endian_16(bytes, 2) != icon_type)
    return std::unexpected(TextError{"not an icon directory"});
  const std::size_t count = read_little_endian_16(bytes, 4);
  // The count is at most 65535, so count * entry_size cannot overflow.
  if (bytes.size() < header_size + count * entry_size)
    return std::unexpected(TextError{"the icon directory is cut short"});
  return count;
}

IconImageFormat read_format(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The byte at at + 3 is reserved and not read.
  return IconImageFormat{.width = stored_size(bytes[at]),
                         .height = stored_size(bytes[at + 1]),
                         .palette_size = bytes[at + 2],
                         .planes = read_little_endian_16(bytes, at + 4),
                         .bit_count = read_little_endian_16(bytes, at + 6),
                         .byte_size = read_little_endian_32(bytes, at + 8)};
}

// How far a size is from the wanted one, as the order of preference among sizes.
struct SizeFit {
  int rank;            // 0 exact, 1 larger both ways, 2 otherwise
  std::uint64_t area;  // smaller first when larger, larger first otherwise
  auto operator<=>(const SizeFit&) const = default;
};

SizeFit size_fit(const IconImageFormat& format, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t area = std::uint64_t{format.width} * format.height;
  if (format.width == width && format.height == height) return {0, 0};
  // Among images at least as large both ways, the smaller area wins. For 32x32, 48x48 (2304) beats
  // 64x64 (4096).
  if (format.width >= width && format.height >= height) return {1, area};
  // Inverting the area makes larger areas compare smaller, so among images too small in some way
  // the largest wins. For 32x32, 24x24 gives ~576, which sorts before the ~256 of 16x16.
  return {2, ~area};
}

}  // namespace

std::expected<std::vector<IconFileEntry>, TextError> read_icon_file_directory(std::span<const std::uint8_t> file) {
  auto count = entry_count(file, file_entry_size);
  if (!count) return std::unexpected(count.error());
  std::vector<IconFileEntry> entries;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = header_size + i * file_entry_size;
    IconFileEntry entry{read_format(file, at), read_little_endian_32(file, at + 12)};
    // Comparing byte_size against the room left after offset means offset + byte_size is never
    // formed, so it cannot wrap.
    if (entry.offset > file.size() || entry.format.byte_size > file.size() - entry.offset)
      return std::unexpected(TextError{"icon image " + std::to_string(i + 1) + " lies outside the file"});
    entries.push_back(entry);
  }
  return entries;
}

std::expected<std::vector<IconGroupEntry>, TextError> read_icon_group_directory(std::span<const std::uint8_t> group) {
  auto count = entry_count(group, group_entry_size);
  if (!count) return std::unexpected(count.error());
  std::vector<IconGroupEntry> entries;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = header_size + i * group_entry_size;
    entries.push_back(IconGroupEntry{read_format(group, at), read_little_endian_16(group, at + 12)});
  }
  return entries;
}

std::vector<std::uint8_t> write_icon_group_directory(std::span<const IconGroupEntry> entries) {
  std::vector<std::uint8_t> out;
  write16(out, 0);
  write16(out, icon_type);
  write16(out, static_cast<std::uint16_t>(entries.size()));
  for (const IconGroupEntry& entry : entries) {
    // A width of 256 truncates to 0, the stored form that stored_size reads back as 256.
    out.push_back(static_cast<std::uint8_t>(entry.format.width));  // 256 is written as 0
    out.push_back(static_cast<std::uint8_t>(entry.format.height));
    out.push_back(entry.format.palette_size);
    // This is the reserved byte.
    out.push_back(0);
    write16(out, entry.format.planes);
    write16(out, entry.format.bit_count);
    write32(out, entry.format.byte_size);
    write16(out, entry.image_id);
  }
  return out;
}

std::optional<std::size_t> choose_icon_image(std::span<const IconGroupEntry> entries, std::uint32_t width,
                                             std::uint32_t height, std::uint16_t display_bits) {
  if (entries.empty()) return std::nullopt;
  // Depth first: the deepest that the display can show, else the shallowest.
  auto depth_better = [display_bits](std::uint16_t a, std::uint16_t b) {
    const bool a_fits = a <= display_bits, b_fits = b <= display_bits;
    if (a_fits != b_fits) return a_fits;
    // With the display at 8 bits, the 8 wins among 4, 8 and 32. When all are deeper, such as 24
    // and 32, the 24 wins.
    return a_fits ? a > b : a < b;
  };
  std::uint16_t depth = entries.front().format.bit_count;
  for (const IconGroupEntry& entry : entries)
    if (depth_better(entry.format.bit_count, depth)) depth = entry.format.bit_count;

  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].format.bit_count != depth) continue;
    // Strict less-than keeps the earlier entry when two fit equally.
    if (!best || size_fit(entries[i].format, width, height) < size_fit(entries[*best].format, width, height)) best = i;
  }
  return best;
}

}  // namespace support
