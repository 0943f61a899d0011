// Reading a small file whole: only a regular file, never waiting, never past the bound.
#include "support/read_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

// folder_ refers to scratch_'s path and is declared after it, so it binds to an already built
// member.
class ReadFile : public ::testing::Test {
 protected:
  fs::path write(const char* name, const std::string& content) const {
    const fs::path path = folder_ / name;
    // Binary mode keeps every byte as given, the embedded NUL included.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  testing_support::ScratchFolder scratch_{"read-file"};
  const fs::path& folder_ = scratch_.path();
};

TEST_F(ReadFile, ReadsARegularFileWholeUpToItsBoundAlsoThroughALink) {
  // 13 bytes with a NUL in the middle, so reading must not stop at a NUL; a bound equal to the
  // size shows that a file exactly at its bound is read.
  const std::string content("{\"a\": 1}\0tail", 13);
  const fs::path file = write("file", content);
  EXPECT_EQ(support::read_regular_file(file, content.size()), content);
  EXPECT_EQ(support::read_regular_file(write("empty", ""), 0), "");
  fs::create_symlink(file, folder_ / "link");
  EXPECT_EQ(support::read_regular_file(folder_ / "link", 100), content);
}

// One refused path: a label for the trace, the bound passed in, and the exact error text expected.
struct Refused {
  const char* name;
  fs::path path;
  std::size_t limit;
  std::string error;
};

TEST_F(ReadFile, RefusesWhatIsNoRegularFileOrTooLargeWithoutWaiting) {
  // A FIFO with no writer: opening it for reading would wait for one.
  const fs::path fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to a character device that never ends: it must be refused by its type instead of being
  // read up to the bound.
  fs::create_symlink("/dev/zero", folder_ / "zero");
  fs::create_symlink(fifo, folder_ / "fifo-link");
  fs::create_directory(folder_ / "folder");
  // 1025 bytes, one over the 1024 bound used below.
  const fs::path large = write("large", std::string(1025, 'x'));
  const Refused cases[] = {
      {"a FIFO", fifo, 1024, "not a regular file"},
      {"a link to a FIFO", folder_ / "fifo-link", 1024, "not a regular file"},
      {"a link to an endless device", folder_ / "zero", 1024, "not a regular file"},
      {"a folder", folder_ / "folder", 1024, "not a regular file"},
      {"one byte over the bound", large, 1024, "larger than 1024 bytes"},
      {"nothing there", folder_ / "absent", 1024, "open: No such file or directory"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = support::read_regular_file(c.path, c.limit);
    // The message is built only when the assertion fails, that is when something was read, so
    // read-> is valid there.
    ASSERT_FALSE(read.has_value()) << read->size() << " bytes read";
    EXPECT_EQ(read.error().display_text(), c.error);
  }
  // Exactly at the bound is still read.
  EXPECT_EQ(support::read_regular_file(large, 1025)->size(), 1025u);
}

}  // namespace
