/*
 * Tests the zip package code: which entry names stay inside the target folder, full extraction
 * with folders and binary data, refusal of any archive holding an escaping name with nothing
 * written, skipping of symbolic-link entries, reader messages for broken archives, owner-only
 * modes, and the search for an installer in an extracted folder. Each case builds its archive in
 * memory with make_zip and extracts into a fresh ScratchFolder, so folder_contents can compare the
 * whole resulting tree.
 */
#include "components/updater/install/zip_package.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "update_fixtures.hpp"

namespace {

using components::extract_zip_package;
using components::find_installer_in_folder;
using components::InstallerKind;
using components::is_contained_entry_name;
using namespace updater_testing;

TEST(ZipEntryName, NamesThatLeaveTheFolder) {
  // Dots inside a name part such as "a..b", "..." or "a/..b" stay in, as do "." parts, a trailing
  // slash and the empty name; a colon is harmless unless it follows a single leading letter, so
  // "1:x" and "ab:c" pass.
  const std::string_view contained[] = {"setup.exe", "a/b/c.exe", "a\\b.exe", "a..b/x", "...",  "..a", "a/..b",
                                        "./x.exe",   "a/./b",     "dir/",     "1:x",    "ab:c", ""};
  // Both slash kinds count as separators: a name escapes when it is rooted, starts with a letter
  // and colon, or has any part that is exactly "..", even one that climbs back in as "a/../b".
  const std::string_view escaping[] = {"/abs.exe",   "\\abs.exe", "//server/share", "\\\\server\\share",
                                       "C:evil.exe", "c:\\x.exe", "Z:/x.exe",       "..",
                                       "../x.exe",   "..\\x.exe", "a/../../x.exe",  "a\\..\\..\\x.exe",
                                       "a/..",       "a/../b",    "a\\..",          "a/b/..\\..\\..\\x"};
  for (auto name : contained) EXPECT_TRUE(is_contained_entry_name(name)) << name;
  for (auto name : escaping) EXPECT_FALSE(is_contained_entry_name(name)) << name;
}

TEST(ZipPackage, ExtractsEveryEntryWithFolders) {
  ScratchFolder scratch;
  // The backslash name has no folder entries of its own, so nested/deeper must be made from the
  // file path; "empty/" checks that a folder with nothing in it is still created.
  const auto archive = make_zip({{"setup.exe", "MZ installer"},
                                 {"docs/", ""},
                                 {"docs/readme.txt", "read me"},
                                 {"nested\\deeper\\data.bin", std::string("\0\1\2", 3)},
                                 {"empty/", ""}});
  ASSERT_TRUE(extract_zip_package(as_bytes(archive), scratch.path()));
  // folder_contents gives sorted paths with "/" separators, so the backslash name must appear as
  // real subfolders.
  EXPECT_EQ(folder_contents(scratch.path()),
            (std::vector<std::string>{"docs", "docs/readme.txt", "empty", "nested", "nested/deeper",
                                      "nested/deeper/data.bin", "setup.exe"}));
  EXPECT_EQ(read_file(scratch.path() / "setup.exe"), "MZ installer");
  // The content holds a zero byte, so it must be copied by length rather than as a C string.
  EXPECT_EQ(read_file(scratch.path() / "nested/deeper/data.bin"), std::string("\0\1\2", 3));
}

// The bad entry comes after good ones, so an empty folder proves names are checked across the
// whole archive before anything is written.
TEST(ZipPackage, AnEscapingEntryRefusesTheWholeArchiveBeforeExtracting) {
  for (std::string bad : {"../evil.exe", "..\\evil.exe", "/tmp/evil.exe", "\\evil.exe", "C:evil.exe", "d:\\evil.exe",
                          "sub/../../evil.exe"}) {
    ScratchFolder scratch;
    const auto folder = scratch.path() / "update";
    std::filesystem::create_directory(folder);
    const auto archive = make_zip({{"setup.exe", "MZ installer"}, {"docs/readme.txt", "x"}, {bad, "evil"}});
    const auto extracted = extract_zip_package(as_bytes(archive), folder);
    ASSERT_FALSE(extracted.has_value()) << bad;
    // The error text must quote the offending name.
    EXPECT_NE(extracted.error().display_text().find(bad), std::string::npos) << extracted.error().display_text();
    // Listing from the parent also catches a file written beside the update folder, as
    // "../evil.exe" would be.
    EXPECT_EQ(folder_contents(scratch.path()), std::vector<std::string>{"update"}) << bad;
  }
}

TEST(ZipPackage, SymbolicLinkEntriesAreNeverCreated) {
  ScratchFolder scratch;
  const auto folder = scratch.path() / "update";
  std::filesystem::create_directory(folder);
  // The third field marks a symbolic link whose content is its target, one pointing outside the
  // tree and one at the parent.
  const auto archive = make_zip({{"link", "/etc", true}, {"setup.exe", "MZ installer"}, {"up", "..", true}});
  ASSERT_TRUE(extract_zip_package(as_bytes(archive), folder));
  // Only the regular file appears, and extraction still reports success.
  EXPECT_EQ(folder_contents(scratch.path()), (std::vector<std::string>{"update", "update/setup.exe"}));
}

TEST(ZipPackage, UnreadableArchiveGivesTheReadersMessage) {
  ScratchFolder scratch;
  // Cutting a 1000-byte archive to 60 bytes drops its end, where the zip directory lives.
  const std::string truncated = make_zip({{"setup.exe", std::string(1000, 'x')}}).substr(0, 60);
  // Three different broken inputs must each fail with a non-empty message.
  for (const std::string& bytes : {std::string("PK\5\6"), truncated, std::string("not a zip at all")}) {
    const auto extracted = extract_zip_package(as_bytes(bytes), scratch.path());
    ASSERT_FALSE(extracted.has_value());
    EXPECT_FALSE(extracted.error().display_text().empty());
  }
  // One scratch folder serves all three inputs; none may leave anything behind.
  EXPECT_TRUE(folder_contents(scratch.path()).empty());
}

TEST(ZipPackage, FilesAreWrittenForTheUserOnly) {
  ScratchFolder scratch;
  ASSERT_TRUE(extract_zip_package(as_bytes(make_zip({{"setup.exe", "MZ"}})), scratch.path()));
  struct stat status {};
  ASSERT_EQ(::stat((scratch.path() / "setup.exe").c_str(), &status), 0);
  // Masking with 077 keeps the group and other permission bits, which must all be clear.
  EXPECT_EQ(status.st_mode & 077, 0u);
}

// Only lowercase ".exe" and ".msi" endings match, and ".exe" on its own counts as no extension; a
// .exe maps to the nsis kind.
TEST(InstallerInFolder, FirstExeOrMsiItem) {
  struct Case {
    std::vector<std::string> files;
    std::optional<InstallerKind> kind;
  };
  const std::vector<Case> cases{
      {{"readme.txt", "setup.exe"}, InstallerKind::nsis},
      {{"package.msi", "notes"}, InstallerKind::msi},
      {{"SETUP.EXE"}, std::nullopt},
      {{"setup.Msi", "setup.exe.txt", "exe", ".exe"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    for (const auto& name : c.files) write_file(scratch.path() / name, "x");
    const auto found = find_installer_in_folder(scratch.path());
    if (c.kind) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->kind, *c.kind);
      // The path found lies directly in the searched folder.
      EXPECT_EQ(found->path.parent_path(), scratch.path());
    } else {
      ASSERT_FALSE(found.has_value());
      // A folder with no installer, even an empty one, gives this fixed text.
      EXPECT_EQ(found.error().display_text(), "binary for the current target not found in the archive");
    }
  }
}

TEST(InstallerInFolder, ListingFailureGivesTheSystemMessage) {
  ScratchFolder scratch;
  const auto found = find_installer_in_folder(scratch.path() / "missing");
  ASSERT_FALSE(found.has_value());
  // A folder that does not exist makes the listing fail, and the system error text is passed
  // through unchanged.
  EXPECT_EQ(found.error().display_text(), std::system_category().message(ENOENT));
}

}  // namespace
