// Reading little-endian numbers out of a byte buffer. The caller has checked that the
// bytes are there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace support {

inline std::uint16_t read_little_endian_16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t read_little_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(read_little_endian_16(bytes, at)) |
         static_cast<std::uint32_t>(read_little_endian_16(bytes, at + 2)) << 16;
}

}  // namespace support
