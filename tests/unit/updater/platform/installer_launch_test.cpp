/*
 * Tests the POSIX launching of installers, which reports failures as ShellExecuteW result codes:
 * code-to-text mapping, errno-to-code mapping, a real script started detached with Windows-style
 * split parameters, and reading SYSTEMROOT. start_installer takes a file and a parameter string,
 * and a failure's display text equals launch_failure_text of the mapped code, so the end-to-end
 * cases must agree with both tables.
 */
#include "components/updater/platform/installer_launch.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "components/updater/platform/installer_launch_posix.hpp"
#include "update_fixtures.hpp"

namespace {

using components::InstallerLaunch;
using components::launch_failure_text;
using components::shell_result_for_start_error;
using components::start_installer;
using components::system_root_folder;
using namespace updater_testing;

// An installer stand-in: records its arguments, whether its standard input is
// /dev/null and whether it leads its own session, next to itself in "<file>.args".
constexpr std::string_view recording_installer = R"sh(#!/bin/sh
{
  [ "$(readlink /proc/$$/fd/0)" = /dev/null ] && echo "stdin:null"
  [ "$(cut -d' ' -f6 /proc/$$/stat)" = "$$" ] && echo "session:own"
  for argument in "$@"; do printf '[%s]\n' "$argument"; done
} > "$0.partial" && mv "$0.partial" "$0.args"
)sh";

// The installer runs detached and nothing waits on it, so this polls up to 200 times at 50 ms,
// about ten seconds; the script renames its output into place only once written, so existence
// means the content is complete.
std::optional<std::string> wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 200; ++i) {
    if (std::filesystem::exists(path)) return read_file(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

TEST(LaunchFailureText, ShellResultCodes) {
  struct Case {
    int result;
    std::string_view text;
  };
  // Some codes share a text, 27 and 31 one, 28 to 30 another, and every other value, negative ones
  // too, falls back to naming the number.
  const Case cases[] = {
      {0, "the system is out of memory or resources"},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {5, "Access is denied."},
      {8, "Not enough memory resources are available to process this command."},
      {11, "An attempt was made to load a program with an incorrect format."},
      {26, "a sharing violation occurred"},
      {27, "no application is associated with the installer"},
      {28, "the DDE transaction failed"},
      {29, "the DDE transaction failed"},
      {30, "the DDE transaction failed"},
      {31, "no application is associated with the installer"},
      {32, "the specified DLL was not found"},
      {1, "ShellExecuteW failed with code 1"},
      {4, "ShellExecuteW failed with code 4"},
      {25, "ShellExecuteW failed with code 25"},
      {-5, "ShellExecuteW failed with code -5"},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_failure_text(c.result), c.text) << c.result;
}

TEST(StartErrorMapping, ErrnoToShellResult) {
  ScratchFolder scratch;
  const auto present = scratch.path() / "x.exe";
  const auto in_missing_folder = scratch.path() / "missing" / "x.exe";
  struct Case {
    int error;
    std::filesystem::path file;
    bool by_name;
    int result;
  };
  // ENOENT gives 2 unless the file's folder is missing, then 3, and a name searched for gives 2;
  // ENOEXEC gives 11 except for an .msi file, which gives 31, while SETUP.EXE stays 11; an errno
  // with no listed code comes back negated, as EIO gives -EIO.
  const Case cases[] = {
      {ENOENT, present, false, 2},
      {ENOENT, in_missing_folder, false, 3},
      {ENOENT, "msiexec.exe", true, 2},
      {ENOTDIR, present, false, 3},
      {ELOOP, present, false, 3},
      {EACCES, present, false, 5},
      {EPERM, present, false, 5},
      {ENOMEM, present, false, 8},
      {EAGAIN, present, false, 8},
      {ENOEXEC, present, false, 11},
      {ENOEXEC, scratch.path() / "SETUP.EXE", false, 11},
      {ENOEXEC, scratch.path() / "x.msi", false, 31},
      {ETXTBSY, present, false, 26},
      {EIO, present, false, -EIO},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell_result_for_start_error(c.error, c.file, c.by_name), c.result) << c.error << " " << c.file;
}

TEST(StartInstaller, StartsTheFileDetachedWithWindowsSplitParameters) {
  ScratchFolder scratch;
  const auto installer = scratch.path() / "setup.exe";
  write_file(installer, recording_installer);  // written without an execute bit, like a download
  // With Windows quoting, "a b\\" becomes one argument ending in a single backslash and "/x" loses
  // its quotes.
  const auto started = start_installer({installer.string(), R"(/P /UPDATE /R /ARGS "a b\\" "/x" plain)"});
  EXPECT_TRUE(started.has_value()) << started.error().display_text();
  const auto recorded = wait_for_file(installer.string() + ".args");
  ASSERT_TRUE(recorded.has_value());
  // The first two lines show the child reads from /dev/null and leads a new session, so it has no
  // controlling terminal.
  EXPECT_EQ(*recorded, "stdin:null\nsession:own\n[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[a b\\]\n[/x]\n[plain]\n");
}

TEST(StartInstaller, FailuresMapOntoShellResults) {
  ScratchFolder scratch;
  // This file holds no runnable program and must map to 11.
  write_file(scratch.path() / "garbage.exe", "MZ\x90\x00 not a program here");
  // The .msi file is not runnable either, but maps to 31 through its extension.
  write_file(scratch.path() / "document.msi", std::string("\xD0\xCF\x11\xE0", 4));
  struct Case {
    std::string file;
    int result;
  };
  // The bare name has no folder, so it is searched for and a miss gives 2 rather than 3.
  const Case cases[] = {
      {(scratch.path() / "absent.exe").string(), 2},
      {(scratch.path() / "no-folder" / "x.exe").string(), 3},
      {(scratch.path() / "garbage.exe").string(), 11},
      {(scratch.path() / "document.msi").string(), 31},
      {"oltrevan-no-such-program.exe", 2},
  };
  for (const auto& c : cases) {
    const auto started = start_installer({c.file, "/P"});
    ASSERT_FALSE(started.has_value()) << c.file;
    EXPECT_EQ(started.error().display_text(), launch_failure_text(c.result)) << c.file;
  }
}

TEST(SystemRootFolder, IsTheSystemRootVariableWhenSet) {
  {
    // Each ScopedEnvironmentVariable restores the variable when its scope ends; the inner block
    // closes first so the two settings never overlap.
    const testing_support::ScopedEnvironmentVariable set{"SYSTEMROOT", "C:\\Windows"};
    EXPECT_EQ(system_root_folder(), "C:\\Windows");
  }
  // An unset variable must give nullopt rather than an empty path.
  const testing_support::ScopedEnvironmentVariable unset{"SYSTEMROOT", std::nullopt};
  EXPECT_EQ(system_root_folder(), std::nullopt);
}

}  // namespace
