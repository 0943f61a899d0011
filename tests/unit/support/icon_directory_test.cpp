/*
 * Checks choose_icon_image's best-fit choice over icon group entries, and the readers and writer
 * of two icon directory layouts. One is the group directory, with a six-byte header and 14-byte
 * entries; the other is the icon file directory, whose entries point at image bytes by offset.
 * entry() fixes planes and byte size, so the cases differ only in size, depth and id.
 */
#include "support/icon_directory.hpp"

#include <gtest/gtest.h>

namespace {

using support::IconGroupEntry;

IconGroupEntry entry(std::uint32_t width, std::uint32_t height, std::uint16_t bits, std::uint16_t id) {
  return {{.width = width, .height = height, .planes = 1, .bit_count = bits, .byte_size = 100}, id};
}

const std::vector<IconGroupEntry> six_sizes = {entry(16, 16, 32, 1), entry(24, 24, 32, 2), entry(32, 32, 32, 3),
                                               entry(48, 48, 32, 4), entry(64, 64, 32, 5), entry(256, 256, 32, 6)};

struct ChoiceCase {
  const char* name;
  std::vector<IconGroupEntry> entries;
  std::uint32_t width, height;
  std::optional<std::size_t> chosen;
};

// The result is an index into entries, not an image id. An exact size wins; otherwise the smallest
// entry at least as large in both dimensions is chosen, so 40 x 20 gives 48 x 48. Below all sizes
// the smallest is chosen, and above all the largest. Colour depth outranks size, a 64-bit entry
// loses to a 24-bit one even at the exact size, and ties go to the earlier entry.
const ChoiceCase choice_cases[] = {
    {"ExactSize", six_sizes, 32, 32, 2},
    {"SmallestExact", six_sizes, 16, 16, 0},
    {"LargestExact", six_sizes, 256, 256, 5},
    {"BetweenSizesTakesTheNextLarger", six_sizes, 20, 20, 1},
    {"JustAboveASizeTakesTheNextLarger", six_sizes, 33, 33, 3},
    {"FarBetweenTakesTheNextLarger", six_sizes, 100, 100, 5},
    {"BelowAllTakesTheSmallest", six_sizes, 8, 8, 0},
    {"AboveAllTakesTheLargest", six_sizes, 300, 300, 5},
    {"WideTakesOneLargerBothWays", six_sizes, 40, 20, 3},
    {"OrderDoesNotMatter", {entry(256, 256, 32, 6), entry(16, 16, 32, 1), entry(48, 48, 32, 4)}, 32, 32, 2},
    {"DeeperColourFirst", {entry(32, 32, 8, 1), entry(16, 16, 32, 2)}, 32, 32, 1},
    {"NothingDeeperThanTheDisplay", {entry(32, 32, 64, 1), entry(48, 48, 24, 2)}, 32, 32, 1},
    {"TiesGoToTheEarlier", {entry(32, 32, 32, 7), entry(32, 32, 32, 8)}, 32, 32, 0},
    {"NoEntries", {}, 32, 32, std::nullopt},
};

class ChooseIconImage : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseIconImage, TakesTheBestFit) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(support::choose_icon_image(c.entries, c.width, c.height), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseIconImage, testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IconGroupDirectory, ReadsWhatWasWritten) {
  const auto bytes = support::write_icon_group_directory(six_sizes);
  // Six header bytes plus 14 per entry: 6 + 84 = 90.
  ASSERT_EQ(bytes.size(), 6u + 6 * 14);
  EXPECT_EQ(bytes[6 + 5 * 14], 0);  // 256 written as 0
  EXPECT_EQ(bytes[6 + 5 * 14 + 1], 0);
  // Reading maps the stored 0 back to 256 and keeps depth, size and ids.
  auto read = support::read_icon_group_directory(bytes);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*read)[i].format.width, six_sizes[i].format.width);
    EXPECT_EQ((*read)[i].format.height, six_sizes[i].format.height);
    EXPECT_EQ((*read)[i].format.planes, 1);
    EXPECT_EQ((*read)[i].format.bit_count, 32);
    EXPECT_EQ((*read)[i].format.byte_size, 100u);
    EXPECT_EQ((*read)[i].image_id, i + 1);
  }
}

TEST(IconGroupDirectory, RefusesCutAndForeignDirectories) {
  auto bytes = support::write_icon_group_directory(six_sizes);
  bytes.pop_back();
  EXPECT_FALSE(support::read_icon_group_directory(bytes).has_value());
  // Three bytes cannot hold the six-byte header.
  EXPECT_FALSE(support::read_icon_group_directory(std::vector<std::uint8_t>{0, 0, 1}).has_value());
  auto cursor = support::write_icon_group_directory(six_sizes);
  cursor[2] = 2;  // a cursor directory
  EXPECT_FALSE(support::read_icon_group_directory(cursor).has_value());
}

std::vector<std::uint8_t> icon_file(std::uint32_t offset, std::uint32_t size, std::size_t total) {
  // A file header for one icon (reserved 0, type 1, count 1) and a 16 x 16, 32-bit entry. Size and
  // offset follow, making the header 22 bytes, and 0xaa fills the file up to total.
  std::vector<std::uint8_t> file = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  for (std::uint32_t value : {size, offset})
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
  file.resize(total, 0xaa);
  return file;
}

TEST(IconFileDirectory, KeepsImagesInsideTheFile) {
  // Offset 22 and size 10 end exactly at the 32-byte end of the file, so the entry is kept.
  auto inside = support::read_icon_file_directory(icon_file(22, 10, 32));
  ASSERT_TRUE(inside.has_value());
  ASSERT_EQ(inside->size(), 1u);
  EXPECT_EQ((*inside)[0].offset, 22u);
  EXPECT_EQ((*inside)[0].format.byte_size, 10u);
  EXPECT_EQ((*inside)[0].format.width, 16u);
  // One byte more would end at 33, past the file.
  EXPECT_FALSE(support::read_icon_file_directory(icon_file(22, 11, 32)).has_value());
  // An offset at the top of the 32-bit range is refused; offset plus size does not fit in 32 bits.
  EXPECT_FALSE(support::read_icon_file_directory(icon_file(0xffffffff, 2, 32)).has_value());
}

}  // namespace
