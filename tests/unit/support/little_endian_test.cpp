// The little-endian codec: what is written or appended reads back, byte order and
// width as asked.
#include "support/little_endian.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

struct Case {
  std::uint64_t value;
  std::size_t width;
  std::string bytes;
};

class LittleEndian : public ::testing::TestWithParam<Case> {};

// Each value is appended after an "x" and written at index 1, so reads must honour the offset and
// writes must leave the neighbouring bytes alone.
TEST_P(LittleEndian, AppendedWrittenAndReadAlike) {
  const Case& c = GetParam();
  std::string appended = "x";
  support::append_little_endian(appended, c.value, c.width);
  EXPECT_EQ(appended, "x" + c.bytes);
  EXPECT_EQ(support::read_little_endian(std::string_view(appended), 1, c.width), c.value);

  std::array<std::uint8_t, 10> written{};
  support::write_little_endian(written, 1, c.value, c.width);
  EXPECT_EQ(std::string(written.begin() + 1, written.begin() + 1 + static_cast<long>(c.width)), c.bytes);
  // Index 1 + width is at most 9, inside the ten-byte array, so both neighbours of the written run
  // are checked.
  EXPECT_EQ(written[0], 0);
  EXPECT_EQ(written[1 + c.width], 0);
  EXPECT_EQ(support::read_little_endian(written, 1, c.width), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, LittleEndian,
    ::testing::Values(Case{0x0102, 2, std::string("\x02\x01", 2)}, Case{0xfffe, 2, std::string("\xfe\xff", 2)},
                      Case{0x01020304, 4, std::string("\x04\x03\x02\x01", 4)}, Case{0, 4, std::string(4, '\0')},
                      Case{0x0102030405060708, 8, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
                      Case{0xffffffffffffffff, 8, std::string(8, '\xff')}));

TEST(LittleEndian, TheNarrowReadersReadTheirWidthOnly) {
  const std::array<std::uint8_t, 5> bytes{0x11, 0x22, 0x33, 0x44, 0x55};
  // Reading from index 1 takes 0x22 and 0x33 only, ignoring 0x11 and the bytes after them.
  EXPECT_EQ(support::read_little_endian_16(bytes, 1), 0x3322);
  // Four bytes from index 1, lowest first, leave out 0x11.
  EXPECT_EQ(support::read_little_endian_32(bytes, 1), 0x55443322u);
}

}  // namespace
