// Where the lock and the socket of the one-instance handshake go: the user's runtime
// folder when it is private, else a private folder of the user's own in their cache
// folder, else nowhere (the client then runs without the guard); and the path by which
// the socket there is reached, however long the folder's own path.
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

// Also names the fallback folder, identifier-euid, that instance_folder is expected to make or
// reuse.
constexpr const char* identifier = "com.example.app";

using testing_support::ScopedEnvironmentVariable;

// chmod after creating, so the mode is exactly the one asked for and not one reduced by the umask;
// a folder that already exists also gets its mode changed.
fs::path make_folder(const fs::path& path, mode_t mode) {
  fs::create_directories(path);
  chmod(path.c_str(), mode);
  return path;
}

// Which of the three outcomes a case expects from instance_folder.
enum class Chosen { runtime, fallback, none };

struct Placement {
  const char* name;
  // Prepares the case in `root`; gives the runtime folder to announce, if any.
  std::function<std::optional<std::string>(const fs::path& root, const fs::path& fallback)> arrange;
  Chosen chosen;
};

// The runtime folder is taken when it is an absolute, existing, real 0700 directory. A relative
// path, a link, a missing folder or one others can enter sends the choice to the cache fallback,
// which is created or reused if already 0700. A fallback that is open to others, a link or a file
// gives no folder at all.
TEST(InstanceFolder, PrefersAPrivateRuntimeFolderThenAPrivateOneInTheCacheFolderElseNone) {
  const std::vector<Placement> cases = {
      {"private runtime folder",
       [](const fs::path& root, const fs::path&) { return make_folder(root / "run", 0700).string(); }, Chosen::runtime},
      {"no runtime folder: made in the cache folder", [](const fs::path&, const fs::path&) { return std::nullopt; },
       Chosen::fallback},
      {"runtime folder others can enter",
       [](const fs::path& root, const fs::path&) { return make_folder(root / "run", 0755).string(); },
       Chosen::fallback},
      {"relative runtime folder", [](const fs::path&, const fs::path&) { return std::string("run"); },
       Chosen::fallback},
      {"runtime folder that is a link",
       [](const fs::path& root, const fs::path&) {
         // The link points at a private folder, yet the runtime folder is still refused.
         fs::create_directory_symlink(make_folder(root / "real", 0700), root / "run");
         return (root / "run").string();
       },
       Chosen::fallback},
      {"missing runtime folder", [](const fs::path& root, const fs::path&) { return (root / "absent").string(); },
       Chosen::fallback},
      {"cache one left private from before",
       [](const fs::path&, const fs::path& fallback) {
         // A fallback already present with mode 0700 is reused as it is.
         make_folder(fallback, 0700);
         return std::nullopt;
       },
       Chosen::fallback},
      {"cache one open to others",
       [](const fs::path&, const fs::path& fallback) {
         // An existing fallback open to others is neither repaired nor used.
         make_folder(fallback, 0755);
         return std::nullopt;
       },
       Chosen::none},
      {"cache one is a link to a private folder",
       [](const fs::path& root, const fs::path& fallback) {
         // A link is refused even when its target is private, so the answer is none and not the
         // target.
         fs::create_directory_symlink(make_folder(root / "elsewhere", 0700), fallback);
         return std::nullopt;
       },
       Chosen::none},
      {"cache one is a file",
       [](const fs::path&, const fs::path& fallback) {
         std::ofstream(fallback) << "x";
         return std::nullopt;
       },
       Chosen::none},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch root per case keeps the folders and links of one case out of the next.
    const testing_support::ScratchFolder scratch("instance-folder");
    const fs::path& root = scratch.path();
    // Not made yet: the fallback makes it.
    const fs::path cache = root / "home" / "cache";
    const fs::path fallback = cache / (std::string(identifier) + "-" + std::to_string(geteuid()));
    fs::create_directories(cache);
    const auto runtime = c.arrange(root, fallback);
    // Where arrange made no fallback, the cache folder is still empty and is removed, so
    // instance_folder must create it as well as the fallback inside it. symlink_status makes a
    // fallback that is a link count as present even when dangling.
    if (!fs::exists(fs::symlink_status(fallback))) fs::remove(cache);
    ScopedEnvironmentVariable runtime_value("XDG_RUNTIME_DIR", runtime);
    ScopedEnvironmentVariable cache_value("XDG_CACHE_HOME", cache.string());
    // Where the fallback used to be, made first by somebody: never looked at.
    const fs::path temporary = make_folder(root / "tmp", 0777);
    // Same name as the fallback and open to all; since no case expects this path, choosing it
    // would fail the checks.
    make_folder(temporary / (std::string(identifier) + "-" + std::to_string(geteuid())), 0777);
    ScopedEnvironmentVariable temporary_value("TMPDIR", temporary.string());

    const auto chosen = components::instance_folder(identifier);
    if (c.chosen == Chosen::runtime) {
      // The announced runtime path comes back unchanged.
      EXPECT_EQ(chosen, runtime);
    } else if (c.chosen == Chosen::fallback) {
      EXPECT_EQ(chosen, fallback.string());
      struct stat status {};
      // lstat, so a link left in place of the fallback fails here instead of reporting its
      // target's mode; the permission bits must be exactly 0700.
      ASSERT_EQ(lstat(fallback.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0700u);
    } else {
      EXPECT_EQ(chosen, std::nullopt);
    }
  }
}

// With neither folder announced, the cache folder is HOME/.cache, and a relative or missing HOME
// leaves no folder at all.
TEST(InstanceFolder, TheCacheFolderIsTheHomesWhenNotNamedAndNoneWithoutAHome) {
  const testing_support::ScratchFolder scratch("instance-folder");
  const std::string name = std::string(identifier) + "-" + std::to_string(geteuid());
  ScopedEnvironmentVariable runtime_value("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnvironmentVariable cache_value("XDG_CACHE_HOME", std::nullopt);
  ScopedEnvironmentVariable home_value("HOME", scratch.path().string());
  EXPECT_EQ(components::instance_folder(identifier), (scratch.path() / ".cache" / name).string());

  // A relative cache folder does not count either.
  setenv("XDG_CACHE_HOME", "cache", 1);
  EXPECT_EQ(components::instance_folder(identifier), (scratch.path() / ".cache" / name).string());
  // A relative HOME is refused just like a relative cache folder.
  setenv("HOME", "home", 1);
  EXPECT_EQ(components::instance_folder(identifier), std::nullopt);
  unsetenv("HOME");
  EXPECT_EQ(components::instance_folder(identifier), std::nullopt);
}

TEST(InstanceFolder, ASocketPathThatWouldNotFitGoesThroughTheOpenFolder) {
  const std::string name = "com.brisemont.platform-siw";
  struct Case {
    std::string folder;
    std::optional<std::string> path;
  };
  // 100 'r's plus the slash: too long for the name to follow it in a socket address.
  const std::string long_folder = "/" + std::string(100, 'r');
  // A socket address holds 107 bytes and a NUL.
  const std::string longest_fitting = "/" + std::string(107 - 1 - 1 - name.size(), 'r');
  // The name is 26 bytes, so longest_fitting has 79 'r's after its slash, and 80 + 1 + 26 = 107
  // bytes. One more 'r' makes 108, so the path instead reaches the open folder through
  // /proc/self/fd and the descriptor passed in, 7 here.
  const std::vector<Case> cases = {
      {"/run/user/1000", "/run/user/1000/" + name},
      {longest_fitting, longest_fitting + "/" + name},
      {longest_fitting + "r", "/proc/self/fd/7/" + name},
      {long_folder, "/proc/self/fd/7/" + name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(components::socket_path_in(c.folder, name, 7), c.path);
  }
  // Even through /proc/self/fd/7/ (16 bytes), a 100-byte name needs 116 bytes, more than fits, so
  // there is no path.
  EXPECT_EQ(components::socket_path_in(long_folder, std::string(100, 'n'), 7), std::nullopt);
}

TEST(InstanceFolder, AFolderOfAnotherUserIsNotPrivate) {
  // Changing a folder's owner needs root, so other users skip the test.
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a folder to another user";
  const testing_support::ScratchFolder scratch("instance-folder");
  const fs::path folder = make_folder(scratch.path() / "foreign", 0700);
  EXPECT_TRUE(components::is_private_folder(folder));
  // Once owned by another user, the same 0700 folder is no longer private.
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(components::is_private_folder(folder));
}

}  // namespace
