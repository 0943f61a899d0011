// Replacing a file whole: the new content or the old one, never a mix, and nothing
// left behind.
#include "support/replace_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

  testing_support::ScratchFolder scratch_{"replace-file"};
  const fs::path& folder_ = scratch_.path();
};

TEST_F(ReplaceFile, CreatesThenReplacesTheFileLeavingNothingElse) {
  const fs::path path = folder_ / ".state.json";
  ASSERT_TRUE(support::replace_file_contents(path, "first"));
  EXPECT_EQ(read(path), "first");
  ASSERT_TRUE(support::replace_file_contents(path, std::string("sec\0nd", 6)));
  EXPECT_EQ(read(path), std::string("sec\0nd", 6));
  ASSERT_TRUE(support::replace_file_contents(path, ""));
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(names(), std::vector<std::string>{".state.json"});
}

TEST_F(ReplaceFile, AFailureLeavesWhatWasThereAndRemovesItsTemporaryFile) {
  // A folder in the file's place cannot be renamed over.
  const fs::path taken = folder_ / "taken";
  fs::create_directory(taken);
  std::ofstream(taken / "inside") << "kept";
  auto failed = support::replace_file_contents(taken, "new");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("rename"), std::string::npos) << failed.error();
  EXPECT_EQ(read(taken / "inside"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});

  // No folder: nothing is made.
  auto missing = support::replace_file_contents(folder_ / "absent" / "file", "new");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

}  // namespace
