// The system launcher: what it hands to its opener, and what reaches the system when it
// opens through the platform (a stand-in handler registered in a private XDG folder).
#include "components/opener/system_launcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;

struct Passing {
  std::string address;
  std::optional<std::string> program;
  std::expected<void, support::TextError> answer;
};

TEST(SystemLauncher, HandsAddressAndProgramToItsOpenerAndReturnsItsAnswer) {
  const std::vector<Passing> cases = {
      {"https://example.com/a?b=c#d", std::nullopt, {}},
      {"mailto:suporte@oltrevan.com.br", std::nullopt, std::unexpected(std::string("no handler"))},
      {"file:///tmp/relatorio.pdf", std::string("xdg-open"), {}},
      {"", std::string("/usr/bin/true"), std::unexpected(std::string("refused"))},
  };
  for (const Passing& c : cases) {
    SCOPED_TRACE(c.address);
    std::vector<std::pair<std::string, std::optional<std::string>>> seen;
    components::SystemLauncher launcher([&](const std::string& address, const std::optional<std::string>& program) {
      seen.emplace_back(address, program);
      return c.answer;
    });
    EXPECT_EQ(launcher.registry_name(), "opener");
    EXPECT_EQ(launcher.open_url(c.address, c.program), c.answer);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, c.address);
    EXPECT_EQ(seen[0].second, c.program);
  }
}

void write_file(const fs::path& path, const std::string& text,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  fs::permissions(path, perms);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The recorder writes its first argument, then a line feed, to `record`; the file
// appears only once complete (written aside, then renamed).
std::string recorder_script(const fs::path& record) {
  return "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + record.string() + ".part' && mv '" + record.string() + ".part' '" +
         record.string() + "'\n";
}

std::optional<std::string> wait_for_record(const fs::path& record) {
  for (int i = 0; i < 100; ++i) {
    if (fs::exists(record)) return read_file(record);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The system's handlers are looked up in private XDG folders, where a stand-in is the
// default for https and mailto addresses and nothing handles any other scheme.
class SystemLauncherOnThePlatform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_.emplace("oltrevan-opener-test");
    root_ = scratch_->path();
    const fs::path data = root_ / "data";
    const fs::path config = root_ / "config";
    write_file(root_ / "bin" / "record-default", recorder_script(default_record()), fs::perms::owner_all);
    write_file(root_ / "bin" / "record-named", recorder_script(named_record()), fs::perms::owner_all);
    write_file(data / "applications" / "oltrevan-stand-in.desktop",
               "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" + (root_ / "bin" / "record-default").string() +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n");
    write_file(config / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=oltrevan-stand-in.desktop\n"
               "x-scheme-handler/mailto=oltrevan-stand-in.desktop\n");
    fs::create_directories(root_ / "empty");
    // Before the first lookup: the system library reads these once.
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "empty").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "empty").c_str(), 1);
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    fs::remove(default_record());
    fs::remove(named_record());
  }

  static fs::path default_record() { return root_ / "default-handler-got"; }
  static fs::path named_record() { return root_ / "named-program-got"; }
  static fs::path named_program() { return root_ / "bin" / "record-named"; }

  static inline std::optional<testing_support::ScratchFolder> scratch_;
  static inline fs::path root_;
};

TEST_F(SystemLauncherOnThePlatform, OpensWithTheDefaultHandlerTheWholeAddress) {
  for (const std::string address : {"https://example.com:8443/conta/extrato?de=2024-01-01&ate=2024-02-01#total",
                                    "mailto:suporte@oltrevan.com.br?subject=Ajuda%20com%20ordens"}) {
    SCOPED_TRACE(address);
    fs::remove(default_record());
    components::SystemLauncher launcher;
    const auto opened = launcher.open_url(address, std::nullopt);
    ASSERT_TRUE(opened.has_value()) << opened.error().display_text();
    EXPECT_EQ(wait_for_record(default_record()), address + "\n");
  }
}

TEST_F(SystemLauncherOnThePlatform, ReportsAnAddressThatNothingHandles) {
  components::SystemLauncher launcher;
  for (const std::string address : {"http://example.com/", "oltrevan-sem-programa:abrir", "tel:+5511999990000"}) {
    SCOPED_TRACE(address);
    const auto opened = launcher.open_url(address, std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_FALSE(opened.error().display_text().empty());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(default_record()));
}

TEST_F(SystemLauncherOnThePlatform, OpensWithANamedProgram) {
  components::SystemLauncher launcher;
  const std::string address = "https://example.com/relatorio?formato=pdf";
  const auto opened = launcher.open_url(address, named_program().string());
  ASSERT_TRUE(opened.has_value()) << opened.error().display_text();
  EXPECT_EQ(wait_for_record(named_record()), address + "\n");
  EXPECT_FALSE(fs::exists(default_record()));
}

}  // namespace
