// Replacing a file whole: the new content or the old one, never a mix, and nothing
// left behind.
#include "support/replace_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

// names lists the scratch folder's entries sorted, so tests can check that no temporary file was
// left beside the result.
class ReplaceFile : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  // Reads the whole file in binary, so embedded NULs survive the comparison.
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
  // The first call creates the file, the second overwrites it with 6 bytes that include a NUL, the
  // third empties it; only that one name may remain.
  ASSERT_TRUE(support::replace_file_contents(path, "first"));
  EXPECT_EQ(read(path), "first");
  ASSERT_TRUE(support::replace_file_contents(path, std::string("sec\0nd", 6)));
  EXPECT_EQ(read(path), std::string("sec\0nd", 6));
  ASSERT_TRUE(support::replace_file_contents(path, ""));
  EXPECT_EQ(read(path), "");
  EXPECT_EQ(names(), std::vector<std::string>{".state.json"});
}

TEST_F(ReplaceFile, ALinkAtThePathStaysAndTheFileItLeadsToIsReplacedBesideItself) {
  // The file kept elsewhere, as a dotfiles manager keeps it, behind two links.
  const fs::path kept = folder_ / "kept";
  fs::create_directory(kept);
  std::ofstream(kept / "state.json") << "old";
  fs::create_directory(folder_ / "config");
  // The relative target is resolved from kept, so it leads to kept/state.json; path then reaches
  // the file through two links.
  fs::create_symlink("../kept/state.json", kept / "relative-link");
  const fs::path path = folder_ / "config" / ".state.json";
  fs::create_symlink(kept / "relative-link", path);

  // Afterwards both links must be unchanged and only the regular file at the end of the chain
  // holds the new content.
  ASSERT_TRUE(support::replace_file_contents(path, "new"));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), kept / "relative-link");
  EXPECT_TRUE(fs::is_symlink(kept / "relative-link"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kept / "state.json")));
  EXPECT_EQ(read(kept / "state.json"), "new");
  EXPECT_EQ(read(path), "new");
  // Nothing left beside the link or beside the file.
  EXPECT_EQ(names(), (std::vector<std::string>{"config", "kept"}));
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(kept)) beside.push_back(entry.path().filename().string());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"relative-link", "state.json"}));

  // A link to a file not there yet makes that file.
  fs::create_symlink("made-later", folder_ / "dangling");
  // The dangling target is resolved from the link's folder, so made-later appears in folder_ while
  // the link stays a link.
  ASSERT_TRUE(support::replace_file_contents(folder_ / "dangling", "made"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
  EXPECT_EQ(read(folder_ / "made-later"), "made");

  // A loop of links is refused; the links stay as they were.
  fs::create_symlink("loop-b", folder_ / "loop-a");
  fs::create_symlink("loop-a", folder_ / "loop-b");
  // The two links point at each other, so resolving never reaches a file and the call must fail.
  auto looped = support::replace_file_contents(folder_ / "loop-a", "new");
  ASSERT_FALSE(looped);
  EXPECT_TRUE(fs::is_symlink(folder_ / "loop-a"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "loop-b"));
}

TEST_F(ReplaceFile, AWriteFailingBehindALinkLeavesTheFileItLeadsToWholeAndNothingBeside) {
  const fs::path kept = folder_ / "kept";
  fs::create_directory(kept);
  std::ofstream(kept / "state.json") << "old";
  fs::create_symlink(kept / "state.json", folder_ / ".state.json");
  // Files may hold 2 bytes at most: the write of the new content fails part-way.
  const auto earlier_signal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit earlier{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &earlier), 0);
  rlimit tiny = earlier;
  // Only the soft limit changes; "new content" is 11 bytes, more than 2, so its write fails.
  tiny.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto failed = support::replace_file_contents(folder_ / ".state.json", "new content");
  ::setrlimit(RLIMIT_FSIZE, &earlier);
  std::signal(SIGXFSZ, earlier_signal);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().display_text().find("write"), std::string::npos) << failed.error().display_text();
  EXPECT_EQ(read(kept / "state.json"), "old");
  EXPECT_TRUE(fs::is_symlink(folder_ / ".state.json"));
  // Only the link and kept remain, and kept holds just state.json, so the temporary file was
  // removed.
  EXPECT_EQ(names(), (std::vector<std::string>{".state.json", "kept"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 1);
}

TEST_F(ReplaceFile, ALinkToSomethingElseThanAFileIsReplacedItselfAndWhatItLedToIsLeftAlone) {
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder_ / "folder");
  // A device, a FIFO and a folder: the link must give way to a regular file, and the target must
  // keep its type, so nothing is written into it.
  for (const fs::path& target : {fs::path("/dev/null"), fifo, folder_ / "folder"}) {
    SCOPED_TRACE(target.string());
    const fs::path path = folder_ / ".state.json";
    // Clears the previous round's regular file so create_symlink can put a link there again.
    fs::remove(path);
    fs::create_symlink(target, path);
    const auto kind = fs::status(target).type();
    ASSERT_TRUE(support::replace_file_contents(path, "new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(fs::status(target).type(), kind);
  }
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
  EXPECT_EQ(names(), (std::vector<std::string>{".state.json", "fifo", "folder"}));
}

TEST_F(ReplaceFile, AFailureLeavesWhatWasThereAndRemovesItsTemporaryFile) {
  // A folder in the file's place cannot be renamed over.
  const fs::path taken = folder_ / "taken";
  fs::create_directory(taken);
  std::ofstream(taken / "inside") << "kept";
  // A non-empty folder stands at the target name, so the call must fail with an error naming
  // rename.
  auto failed = support::replace_file_contents(taken, "new");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().display_text().find("rename"), std::string::npos) << failed.error().display_text();
  EXPECT_EQ(read(taken / "inside"), "kept");
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});

  // No folder: nothing is made.
  auto missing = support::replace_file_contents(folder_ / "absent" / "file", "new");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(folder_ / "absent"));
}

}  // namespace
