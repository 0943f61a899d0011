// Little-endian numbers in byte buffers: read, written in place, appended. Widths are
// in bytes, at most 8; a reader has checked that the bytes are there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace support {

inline std::uint64_t read_little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

inline std::uint64_t read_little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  return read_little_endian(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), at, width);
}

inline std::uint16_t read_little_endian_16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(read_little_endian(bytes, at, 2));
}

inline std::uint32_t read_little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read_little_endian(bytes, at, 4));
}

inline void write_little_endian(std::span<std::uint8_t> out, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void append_little_endian(std::string& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

}  // namespace support
