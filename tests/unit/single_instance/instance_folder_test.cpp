// Where the lock and the socket of the one-instance handshake go: the user's runtime
// folder when it is private, else a private folder of the user's own in the system's
// temporary folder, else nowhere (the client then runs without the guard).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/single_instance/instance_folder_posix.hpp"
#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* identifier = "com.example.app";

using testing_support::ScopedEnvironmentVariable;

fs::path make_folder(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  chmod(path.c_str(), mode);
  return path;
}

enum class Chosen { runtime, fallback, none };

struct Placement {
  const char* name;
  // Prepares the case in `root`; gives the runtime folder to announce, if any.
  std::function<std::optional<std::string>(const fs::path& root, const fs::path& fallback)> arrange;
  Chosen chosen;
};

TEST(InstanceFolder, PrefersAPrivateRuntimeFolderThenAPrivateTemporaryOneElseNone) {
  const std::vector<Placement> cases = {
      {"private runtime folder",
       [](const fs::path& root, const fs::path&) { return make_folder(root / "run", 0700).string(); }, Chosen::runtime},
      {"no runtime folder: made in the temporary folder", [](const fs::path&, const fs::path&) { return std::nullopt; },
       Chosen::fallback},
      {"runtime folder others can enter",
       [](const fs::path& root, const fs::path&) { return make_folder(root / "run", 0755).string(); },
       Chosen::fallback},
      {"relative runtime folder", [](const fs::path&, const fs::path&) { return std::string("run"); },
       Chosen::fallback},
      {"runtime folder that is a link",
       [](const fs::path& root, const fs::path&) {
         fs::create_directory_symlink(make_folder(root / "real", 0700), root / "run");
         return (root / "run").string();
       },
       Chosen::fallback},
      {"missing runtime folder", [](const fs::path& root, const fs::path&) { return (root / "absent").string(); },
       Chosen::fallback},
      {"temporary one left private from before",
       [](const fs::path&, const fs::path& fallback) {
         make_folder(fallback, 0700);
         return std::nullopt;
       },
       Chosen::fallback},
      {"temporary one open to others",
       [](const fs::path&, const fs::path& fallback) {
         make_folder(fallback, 0755);
         return std::nullopt;
       },
       Chosen::none},
      {"temporary one is a link to a private folder",
       [](const fs::path& root, const fs::path& fallback) {
         fs::create_directory_symlink(make_folder(root / "elsewhere", 0700), fallback);
         return std::nullopt;
       },
       Chosen::none},
      {"temporary one is a file",
       [](const fs::path&, const fs::path& fallback) {
         std::ofstream(fallback) << "x";
         return std::nullopt;
       },
       Chosen::none},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    const testing_support::ScratchFolder scratch("instance-folder");
    const fs::path& root = scratch.path();
    const fs::path temporary = make_folder(root / "tmp", 0777);
    const fs::path fallback = temporary / (std::string(identifier) + "-" + std::to_string(geteuid()));
    const auto runtime = c.arrange(root, fallback);
    ScopedEnvironmentVariable runtime_value("XDG_RUNTIME_DIR", runtime);
    ScopedEnvironmentVariable temporary_value("TMPDIR", temporary.string());

    const auto chosen = components::instance_folder(identifier);
    if (c.chosen == Chosen::runtime) {
      EXPECT_EQ(chosen, runtime);
    } else if (c.chosen == Chosen::fallback) {
      EXPECT_EQ(chosen, fallback.string());
      struct stat status {};
      ASSERT_EQ(lstat(fallback.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0700u);
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
  }
}

TEST(InstanceFolder, AFolderOfAnotherUserIsNotPrivate) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  const testing_support::ScratchFolder scratch("instance-folder");
  const fs::path folder = make_folder(scratch.path() / "foreign", 0700);
  EXPECT_TRUE(components::is_private_folder(folder));
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(components::is_private_folder(folder));
}

}  // namespace
