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

}  // namespace testing_support
