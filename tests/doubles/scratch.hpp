// What tests borrow from the process and give back: a private scratch folder, and an
// environment variable changed for one scope.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// A new folder under the system's temporary folder, removed with all it holds when
// the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix = "oltrevan-test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Puts an environment variable back as it was (set to its value, or unset) when the
// object goes.
class ScopedEnvironmentVariable {
 public:
  // Only keeps the present value; the test changes the variable as it likes.
  explicit ScopedEnvironmentVariable(const char* name);
  // Keeps the present value, then sets the variable to `value`, or unsets it when
  // there is none.
  ScopedEnvironmentVariable(const char* name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> earlier_;
};

// A scratch folder that a death test shares with its child process. The child runs
// the test again from its start, so a folder it made would be another one: instead it
// finds the test's own folder in the environment it inherited. Only the test's own
// process makes the folder and removes it.
class DeathTestScratchFolder {
 public:
  explicit DeathTestScratchFolder(std::string_view prefix = "oltrevan-death-test");
  DeathTestScratchFolder(const DeathTestScratchFolder&) = delete;
  DeathTestScratchFolder& operator=(const DeathTestScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<ScratchFolder> own_;
  std::optional<ScopedEnvironmentVariable> handed_down_;
  std::filesystem::path path_;
};

}  // namespace testing_support
