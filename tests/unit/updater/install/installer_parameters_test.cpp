/*
 * Checks how installer command lines are built. It covers the quoting of single arguments for NSIS
 * installers and for msiexec, and shows that Windows argument splitting turns an NSIS-quoted
 * argument back into the original. It also checks the full parameter strings for each install mode
 * with and without relaunch, and where msiexec is taken from.
 */
#include "components/updater/install/installer_parameters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/updater/platform/windows_command_line.hpp"

namespace {

using components::encode_msi_argument;
using components::encode_nsis_argument;
using components::InstallerParameterInputs;
using components::InstallMode;
using components::msi_parameters;
using components::msiexec_file;
using components::nsis_parameters;

struct Encoding {
  std::string_view argument;
  std::string_view encoded;
};

TEST(NsisArgument, QuotingRule) {
  const Encoding cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"/x", R"("/x")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(a b\)", R"("a b\\")"},
      {R"(a\b)", R"(a\b)"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(trailing\)", R"(trailing\)"},
      {R"(a"b)", R"(a\"b)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(--path=C:/x y\\)", R"("--path=C:/x y\\\\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_nsis_argument(c.argument), c.encoded) << c.argument;
}

TEST(NsisArgument, WindowsSplittingGivesTheArgumentBack) {
  // Each input, the empty one included, must come back from split_windows_parameters as exactly
  // one argument equal to itself.
  const std::string_view arguments[] = {"", "/x", "a b\\", "a\"b", "\\\"", "\\\\\"\\", "x y\t\"z\"\\\\", "-flag"};
  for (auto argument : arguments) {
    const auto split = components::split_windows_parameters(encode_nsis_argument(argument));
    ASSERT_EQ(split.size(), 1u) << argument;
    EXPECT_EQ(split[0], argument);
  }
}

// An argument is quoted when it is empty or holds a space or quote; the quotes that wrap it are
// doubled, and an embedded quote becomes four. In a -key=value argument only the value is quoted,
// so -key=a value gives -key=""a value"". Without the leading dash, key=a value is quoted whole.
TEST(MsiArgument, QuotingRule) {
  const Encoding cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"/x", "/x"},
      {R"(a\b)", R"(a\b)"},
      {"a b", R"(""a b"")"},
      {R"(a"b)", R"(""a""""b"")"},
      {"-key=a value", R"(-key=""a value"")"},
      {"-key=", "-key="},
      {"-key=a=b c", R"(-key=""a=b c"")"},
      {R"(-key="v")", R"(-key=""""""v"""""")"},
      {"key=a value", R"(""key=a value"")"},
      {"-no equals", R"(""-no equals"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_msi_argument(c.argument), c.encoded) << c.argument;
}

TEST(NsisParameters, ByModeAndRelaunch) {
  const std::vector<std::string> none;
  const std::vector<std::string> relaunch{"--minimized", "/x", "a b\\"};
  const std::vector<std::string> extra{"/D=C:\\Apps", "--extra"};
  struct Case {
    InstallerParameterInputs inputs;
    std::string_view parameters;
  };
  // The mode gives /P, /S or nothing, and /UPDATE follows. With relaunch, /R is added except in
  // basic_ui, then /ARGS and the NSIS-quoted relaunch arguments. Installer arguments come last and
  // are not quoted. Without relaunch, the relaunch arguments are dropped.
  const Case cases[] = {
      {{InstallMode::passive, none, true, none}, "/P /UPDATE /R /ARGS"},
      {{InstallMode::quiet, none, true, none}, "/S /UPDATE /R /ARGS"},
      {{InstallMode::basic_ui, none, true, none}, "/UPDATE /ARGS"},
      {{InstallMode::passive, none, false, relaunch}, "/P /UPDATE"},
      {{InstallMode::basic_ui, none, false, none}, "/UPDATE"},
      {{InstallMode::passive, none, true, relaunch}, R"(/P /UPDATE /R /ARGS --minimized "/x" "a b\\")"},
      {{InstallMode::quiet, extra, true, relaunch},
       R"(/S /UPDATE /R /ARGS --minimized "/x" "a b\\" /D=C:\Apps --extra)"},
      {{InstallMode::passive, extra, false, none}, R"(/P /UPDATE /D=C:\Apps --extra)"},
  };
  for (const auto& c : cases) EXPECT_EQ(nsis_parameters(c.inputs), c.parameters);
}

TEST(MsiParameters, ByModeAndRelaunch) {
  const std::vector<std::string> none;
  const std::vector<std::string> relaunch{"--minimized", "a b", ""};
  const std::vector<std::string> extra{"INSTALLDIR=x"};
  const std::string path = "/tmp/Oltrevan-0.3.0-updater-Ab12Cd/Oltrevan-0.3.0-installer.msi";
  struct Case {
    InstallerParameterInputs inputs;
    std::string parameters;
  };
  // The line holds /i, the quoted path, the mode flag, /promptrestart and the installer arguments.
  // With relaunch, AUTOLAUNCHAPP=True and LAUNCHAPPARGS follow, with the MSI-encoded relaunch
  // arguments in quotes. For example, --minimized, a b and an empty argument give "--minimized ""a
  // b"" """"".
  const Case cases[] = {
      {{InstallMode::passive, none, true, none},
       "/i \"" + path + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
      {{InstallMode::quiet, none, true, relaunch},
       "/i \"" + path + R"(" /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--minimized ""a b"" """"")"},
      {{InstallMode::basic_ui, extra, false, relaunch}, "/i \"" + path + "\" /qb+ /promptrestart INSTALLDIR=x"},
      {{InstallMode::passive, extra, true, none},
       "/i \"" + path + "\" /passive /promptrestart INSTALLDIR=x AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(msi_parameters(path, c.inputs), c.parameters);
}

TEST(MsiParameters, MsiexecUnderTheSystemRootOrByName) {
  // With a system root, msiexec is a full path under System32; without one it is named bare.
  EXPECT_EQ(msiexec_file("C:\\Windows"), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_file(std::nullopt), "msiexec.exe");
}

}  // namespace
