/*
 * Implements the scratch helpers over POSIX calls: mkdtemp makes the folder, remove_all deletes
 * it, and setenv and unsetenv change the environment. DeathTestScratchFolder combines the two. The
 * first process creates the folder and exports its path, and a child that inherits the variable
 * reuses that path without owning it.
 */
#include "scratch.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {
void set_or_unset(const char* name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name, value->c_str(), 1);
  else
    ::unsetenv(name);
}
}  // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be mutable, and path_ is
  // taken from it only after a successful call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {
constexpr const char* death_test_scratch_variable = "OLTREVAN_DEATH_TEST_SCRATCH";
}  // namespace

DeathTestScratchFolder::DeathTestScratchFolder(std::string_view prefix) {
  // A set variable means this is the re-run child: own_ stays empty, so the child never deletes
  // the parent's folder.
  if (const char* inherited = std::getenv(death_test_scratch_variable)) {
    path_ = inherited;
    return;
  }
  own_.emplace(prefix);
  path_ = own_->path();
  handed_down_.emplace(death_test_scratch_variable, path_.string());
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name) : name_(name) {
  if (const char* value = std::getenv(name)) earlier_ = value;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, std::optional<std::string> value)
    : ScopedEnvironmentVariable(name) {
  set_or_unset(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { set_or_unset(name_, earlier_); }

}  // namespace testing_support
