/*
 * Tests the private update folder. make_update_folder creates it in TMPDIR, named
 * app-version-updater followed by six random letters or digits, with mode 0700, and makes the path
 * absolute when TMPDIR is relative. make_update_folder_in takes the parent, prefix and character
 * source directly and draws a new name when a name is taken. It reports the system message when
 * the parent does not exist. The returned object removes the folder with its contents when
 * destroyed, unless keep() was called.
 */
#include "components/updater/install/temporary_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "update_fixtures.hpp"

namespace {

using components::make_update_folder;
using components::make_update_folder_in;
using namespace updater_testing;

// The mask keeps the permission and setuid/setgid/sticky bits and drops the file type bits.
mode_t permissions(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST(UpdateFolder, NamedAfterAppAndVersionInTheTemporaryFolderAndPrivate) {
  ScratchFolder scratch;
  const testing_support::ScopedEnvironmentVariable tmp("TMPDIR", scratch.path().string());
  // The old mask is restored right after the call, before any assertion can return early.
  const mode_t old_mask = ::umask(0);  // the folder is private whatever the umask allows
  auto folder = make_update_folder("Oltrevan", "0.3.0");
  ::umask(old_mask);
  ASSERT_TRUE(folder.has_value()) << folder.error().display_text();
  EXPECT_EQ(folder->path().parent_path(), scratch.path());
  EXPECT_TRUE(
      std::regex_match(folder->path().filename().string(), std::regex("Oltrevan-0\\.3\\.0-updater-[A-Za-z0-9]{6}")))
      << folder->path();
  EXPECT_TRUE(std::filesystem::is_directory(folder->path()));
  EXPECT_EQ(permissions(folder->path()), 0700u);
}

TEST(UpdateFolder, RelativeTemporaryFolderIsMadeAbsolute) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "relative");
  const auto old_directory = std::filesystem::current_path();
  // TMPDIR is resolved against this working directory, which is put back before the assertions so
  // that a failure cannot leave it changed.
  std::filesystem::current_path(scratch.path());
  const testing_support::ScopedEnvironmentVariable tmp("TMPDIR", "relative");
  auto folder = make_update_folder("Oltrevan", "0.3.0");
  std::filesystem::current_path(old_directory);
  ASSERT_TRUE(folder.has_value()) << folder.error().display_text();
  EXPECT_TRUE(folder->path().is_absolute());
  EXPECT_EQ(folder->path().parent_path(), scratch.path() / "relative");
}

TEST(UpdateFolder, TakenNamesAreDrawnAgain) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "p-AAAAAA");
  std::filesystem::create_symlink(scratch.path() / "nowhere", scratch.path() / "p-BBBBBB");
  write_file(scratch.path() / "p-CCCCCC", "a file");
  // The first three draws of six characters hit a directory, a dangling symlink and a plain file
  // in turn, so the fourth, p-DDDDDD, is the first free name; the symlink must not be followed to
  // create its target.
  const std::string draws = "AAAAAABBBBBBCCCCCCDDDDDD";
  std::size_t next = 0;
  auto folder = make_update_folder_in(scratch.path(), "p-", [&] { return draws[next++]; });
  ASSERT_TRUE(folder.has_value()) << folder.error().display_text();
  EXPECT_EQ(folder->path(), scratch.path() / "p-DDDDDD");
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "nowhere"));
}

TEST(UpdateFolder, RemovedWithItsContentsUnlessKept) {
  ScratchFolder scratch;
  std::filesystem::path removed;
  std::filesystem::path kept;
  {
    auto folder = make_update_folder_in(scratch.path(), "a-", components::random_name_character);
    ASSERT_TRUE(folder.has_value());
    removed = folder->path();
    std::filesystem::create_directory(removed / "inner");
    write_file(removed / "inner" / "file", "x");
    auto other = make_update_folder_in(scratch.path(), "b-", components::random_name_character);
    ASSERT_TRUE(other.has_value());
    kept = other->path();
    // Both folders are destroyed at the closing brace, and only the kept one survives.
    other->keep();
  }
  EXPECT_FALSE(std::filesystem::exists(removed));
  EXPECT_TRUE(std::filesystem::is_directory(kept));
}

TEST(UpdateFolder, UnwritableParentGivesTheSystemMessage) {
  ScratchFolder scratch;
  auto folder = make_update_folder_in(scratch.path() / "missing", "p-", components::random_name_character);
  ASSERT_FALSE(folder.has_value());
  // The error text is the plain system message for ENOENT, with nothing added.
  EXPECT_EQ(folder.error().display_text(), std::system_category().message(ENOENT));
}

TEST(UpdateFolder, RandomCharactersComeFromTheAlphabet) {
  std::string drawn;
  // With 2000 draws, each of the three character classes is all but sure to appear.
  for (int i = 0; i < 2000; ++i) drawn += components::random_name_character();
  EXPECT_TRUE(std::regex_match(drawn, std::regex("[A-Za-z0-9]+")));
  EXPECT_NE(drawn.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  EXPECT_NE(drawn.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_NE(drawn.find_first_of("0123456789"), std::string::npos);
}

}  // namespace
