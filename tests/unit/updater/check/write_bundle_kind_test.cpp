// The packaging step that writes the package kind into a built executable.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "components/updater/check/bundle_kind.hpp"
#include "update_fixtures.hpp"

namespace {

// Path of the packaging tool in the build's binary folder; each case runs it as a child program
// through the shell.
const std::string tool = std::string(OLTREVAN_BINARY_DIR) + "/src/oltrevan_write_bundle_kind";

// Binary mode, so the NUL after the marker and every byte after it are compared as well.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WriteBundleKind, WritesTheKindOnlyIntoTheOneWholeUnwrittenMarker) {
  const std::string prefix(components::bundle_kind_marker_prefix);
  // An unwritten marker is the prefix, a three-character placeholder and a NUL; on success the
  // three letters of the kind replace the placeholder.
  const std::string marker = prefix + "___" + std::string(1, '\0');
  struct Case {
    const char* name;
    std::string content;
    std::string written;  // empty: the step fails and leaves the file as it was
  };
  // Only exactly one whole, unwritten marker is written. A second marker, a bare prefix, a
  // placeholder followed by anything but NUL, or a marker already holding a kind all make the step
  // fail and leave the file unchanged.
  const Case cases[] = {
      {"one marker", "head" + marker + "tail", "head" + prefix + "NSS" + std::string(1, '\0') + "tail"},
      {"marker at the very end", "head" + marker, "head" + prefix + "NSS" + std::string(1, '\0')},
      {"no marker", "head tail", ""},
      {"two markers", marker + "between" + marker, ""},
      {"prefix alone", "head" + prefix + std::string(1, '\0') + "tail", ""},
      {"placeholder not terminated", "head" + prefix + "___X" + std::string(1, '\0'), ""},
      {"already written", "head" + prefix + "MSI" + std::string(1, '\0'), ""},
  };
  updater_testing::ScratchFolder folder;
  for (const auto& c : cases) {
    const auto file = folder.path() / "program";
    // Each case truncates and rewrites the same file, so no case sees what an earlier case left.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    // Standard error is discarded; the result is the shell's wait status, which is decoded with
    // WIFEXITED and WEXITSTATUS.
    const int status = std::system(("'" + tool + "' '" + file.string() + "' NSS 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    if (c.written.empty()) {
      EXPECT_NE(WEXITSTATUS(status), 0) << c.name;
      EXPECT_EQ(read_all(file), c.content) << c.name;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
      EXPECT_EQ(read_all(file), c.written) << c.name;
    }
  }
}

}  // namespace
