// The installation from a downloaded package to the started installer, with packages
// signed by the real minisign tool and the platform hand-over recorded or real.
#include "components/updater/install/update_installation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "components/updater/check/http_client.hpp"
#include "https_test_server.hpp"
#include "manifest/update_settings.hpp"
#include "update_fixtures.hpp"

namespace {

using components::AvailableUpdate;
using components::fetch_and_apply_update;
using components::install_update_package;
using components::InstallerHandOver;
using components::InstallerLaunch;
using components::InstallMode;
using components::launch_failure_text;
using namespace updater_testing;

// Starts with the bytes that recognise_installer_kind maps to NSIS; the rest is filler.
const std::string nsis_package = "MZ\x90 an NSIS installer";
const std::string text_package = "MZ an NSIS installer as text";  // what the test server can send
// An eight-byte prefix that is recognised as MSI, followed by text.
const std::string msi_package = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " an MSI package";
// The trusted comment signed with each package; its version field must agree with the announced
// 0.3.0, as SignedVersionRule checks.
constexpr std::string_view version_comment = "timestamp:1700000000\tfile:package.bin\tversion:0.3.0";

// A shell script that writes each argument it receives in brackets, one per line. It writes to
// .partial and renames the file to .args, so a test polling for .args never reads half a list.
constexpr std::string_view recording_installer = R"(#!/bin/sh
for argument in "$@"; do printf '[%s]\n' "$argument"; done > "$0.partial" && mv "$0.partial" "$0.args"
)";

class UpdateInstallationTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  std::filesystem::path keys = scratch.path() / "keys";
  std::filesystem::path temporary = scratch.path() / "tmp";
  // Members are initialised in declaration order, so keys and temporary are set when this runs,
  // and both folders exist before the key is made.
  SigningKey key = [this] {
    std::filesystem::create_directories(keys);
    std::filesystem::create_directories(temporary);
    return make_signing_key(keys, "update");
  }();
  // TMPDIR stays pointed at the scratch tmp folder for the whole test, which is where
  // update_folders looks.
  const testing_support::ScopedEnvironmentVariable tmp{"TMPDIR", temporary.string()};

  std::vector<std::string> events;
  std::optional<InstallerLaunch> launched;
  std::expected<void, components::UpdateError> start_result;
  // start logs the event, keeps the launch and returns start_result, whose default is success;
  // end_process only logs, so the test process goes on.
  InstallerHandOver hand_over{
      .start =
          [this](const InstallerLaunch& launch) {
            events.push_back("start");
            launched = launch;
            return start_result;
          },
      .end_process = [this] { events.push_back("end process"); },
  };

  AvailableUpdate update_for(std::string_view package, std::string_view comment = version_comment,
                             SignatureForm form = SignatureForm::prehashed) {
    AvailableUpdate update;
    update.current_version = "0.2.0";
    update.version = "0.3.0";
    update.app_name = "Oltrevan";
    update.settings.pubkey = key.pubkey_text();
    // The signature covers the package and the comment, made with the fixture key whose public key
    // is put in the settings above.
    update.signature = sign_package(key, keys, package, comment, form);
    update.relaunch = true;
    update.relaunch_arguments = {"--minimized", "/x", "a b\\"};
    // The hooks log into events, so tests can check their order against start and end process.
    update.before_exit = [this] { events.push_back("before exit"); };
    update.exit_called_off = [this] { events.push_back("exit called off"); };
    return update;
  }

  std::expected<void, components::UpdateError> install(const AvailableUpdate& update, std::string_view package) {
    // Uses the recorded hand-over; the real-start tests call install_update_package without one.
    return install_update_package(update, as_bytes(package), hand_over);
  }

  // What the installation left in the temporary folder (test servers keep theirs there too).
  std::vector<std::filesystem::path> update_folders() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(temporary))
      if (entry.path().filename().string().starts_with("Oltrevan-")) found.push_back(entry.path());
    return found;
  }

  // The one update folder in the temporary folder.
  std::filesystem::path update_folder() {
    const auto found = update_folders();
    EXPECT_EQ(found.size(), 1u);
    // Returns an empty path when nothing is found, after the count check has already failed the
    // test.
    return found.empty() ? std::filesystem::path() : found.front();
  }

  // A failure must leave no update folder and must not have run the hook or the start.
  void expect_nothing_written_and_no_hook() {
    EXPECT_TRUE(update_folders().empty());
    EXPECT_TRUE(events.empty());
  }
};

TEST_F(UpdateInstallationTest, NsisPackageInBothSignatureFormsIsStartedPassively) {
  // The events and the folder are cleared on each pass, so the second form is checked on its own.
  for (const auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    events.clear();
    ASSERT_TRUE(install(update_for(nsis_package, version_comment, form), nsis_package));
    const auto folder = update_folder();
    EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("Oltrevan-0\\.3\\.0-updater-[A-Za-z0-9]{6}")));
    const auto installer = folder / "Oltrevan-0.3.0-installer.exe";
    EXPECT_EQ(read_file(installer), nsis_package);
    ASSERT_TRUE(launched.has_value());
    EXPECT_EQ(launched->file, installer.string());
    // Passive mode and relaunch are the defaults in update_for, which gives /P /UPDATE /R /ARGS
    // followed by the encoded relaunch arguments.
    EXPECT_EQ(launched->parameters, R"(/P /UPDATE /R /ARGS --minimized "/x" "a b\\")");
    // The before-exit hook runs before the start, and the process is ended only after the start
    // succeeds.
    EXPECT_EQ(events, (std::vector<std::string>{"before exit", "start", "end process"}));
    std::filesystem::remove_all(folder);
  }
}

TEST_F(UpdateInstallationTest, WithoutRelaunchArgumentsTheFourNsisItems) {
  auto update = update_for(nsis_package);
  // Relaunch is still on, so /ARGS stays even with nothing after it.
  update.relaunch_arguments.clear();
  ASSERT_TRUE(install(update, nsis_package));
  EXPECT_EQ(launched->parameters, "/P /UPDATE /R /ARGS");
}

TEST_F(UpdateInstallationTest, InstallModeAndInstallerArgumentsComeFromTheSettings) {
  auto update = update_for(nsis_package);
  // Quiet mode gives /S, and the installer argument is added last without quoting.
  update.settings.windows = components::UpdaterWindowsSettings{InstallMode::quiet, {"/D=C:\\Apps"}};
  ASSERT_TRUE(install(update, nsis_package));
  EXPECT_EQ(launched->parameters, R"(/S /UPDATE /R /ARGS --minimized "/x" "a b\\" /D=C:\Apps)");
}

TEST_F(UpdateInstallationTest, MsiPackageIsStartedThroughMsiexecUnderTheSystemRoot) {
  struct Case {
    std::optional<std::string> system_root;
    std::string msiexec;
  };
  const Case cases[] = {
      {std::nullopt, "msiexec.exe"},
      {"C:\\Windows", "C:\\Windows\\System32\\msiexec.exe"},
  };
  for (const auto& c : cases) {
    // The nullopt case checks the fallback to the bare msiexec name.
    const testing_support::ScopedEnvironmentVariable system_root{"SYSTEMROOT", c.system_root};
    ASSERT_TRUE(install(update_for(msi_package), msi_package));
    const auto folder = update_folder();
    const auto installer = folder / "Oltrevan-0.3.0-installer.msi";
    EXPECT_EQ(read_file(installer), msi_package);
    EXPECT_EQ(launched->file, c.msiexec);
    EXPECT_EQ(launched->parameters,
              "/i \"" + installer.string() +
                  R"(" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--minimized /x ""a b\""")");
    std::filesystem::remove_all(folder);
  }
}

TEST_F(UpdateInstallationTest, ZipPackageIsExtractedAndItsInstallerStarted) {
  // Every entry, the directory one included, is extracted, and the .exe entry is the one started
  // with NSIS parameters.
  const auto zip = make_zip({{"notes.txt", "x"}, {"Oltrevan_0.3.0_x64-setup.exe", "MZ inner"}, {"lib/", ""}});
  ASSERT_TRUE(install(update_for(zip), zip));
  const auto folder = update_folder();
  EXPECT_EQ(folder_contents(folder), (std::vector<std::string>{"Oltrevan_0.3.0_x64-setup.exe", "lib", "notes.txt"}));
  EXPECT_EQ(launched->file, (folder / "Oltrevan_0.3.0_x64-setup.exe").string());
  EXPECT_EQ(launched->parameters, R"(/P /UPDATE /R /ARGS --minimized "/x" "a b\\")");
}

TEST_F(UpdateInstallationTest, ZipWithMsiIsStartedThroughMsiexec) {
  const auto zip = make_zip({{"Oltrevan.msi", msi_package}});
  ASSERT_TRUE(install(update_for(zip), zip));
  // Only the endings are checked, because the msiexec path depends on the machine's SYSTEMROOT.
  EXPECT_THAT(launched->file, ::testing::EndsWith("msiexec.exe"));
  EXPECT_THAT(launched->parameters,
              ::testing::StartsWith("/i \"" + (update_folder() / "Oltrevan.msi").string() + "\""));
}

TEST_F(UpdateInstallationTest, ZipFailuresRemoveTheFolderBeforeTheHook) {
  struct Case {
    std::string zip;
    std::string error;
  };
  // An upper-case SETUP.EXE is not found, an entry climbing out with ../ is refused by name, and a
  // truncated archive fails with whatever message its reader gives, which only has to be
  // non-empty.
  const std::vector<Case> cases{
      {make_zip({{"SETUP.EXE", "MZ"}}), "binary for the current target not found in the archive"},
      {make_zip({{"setup.exe", "MZ"}, {"../evil.exe", "MZ"}}),
       "the zip archive holds an entry that would be extracted outside its folder: \"../evil.exe\""},
      {std::string("PK\3\4 truncated"), ""},
  };
  for (const auto& c : cases) {
    const auto installed = install(update_for(c.zip), c.zip);
    ASSERT_FALSE(installed.has_value());
    if (!c.error.empty()) {
      EXPECT_EQ(installed.error().display_text(), c.error);
    }
    EXPECT_FALSE(installed.error().display_text().empty());
    expect_nothing_written_and_no_hook();
  }
}

TEST_F(UpdateInstallationTest, BadSignaturesWriteNothingAndSkipTheHook) {
  const auto other = make_signing_key(keys, "other");
  std::string flipped = nsis_package;
  // Flipping the lowest bit of the last byte changes the package after it was signed.
  flipped.back() ^= 0x01;
  auto flipped_comment = update_for(nsis_package);
  {
    // The version in the decoded signature file is replaced by one of the same 13 characters, so
    // only the signed comment changes and verification must fail.
    std::string file = decode_base64_text(flipped_comment.signature);
    const auto at = file.find("version:0.3.0");
    file.replace(at, 13, "version:0.3.1");
    flipped_comment.signature = encode_base64(file);
  }
  auto other_key = update_for(nsis_package);
  other_key.signature = sign_package(other, keys, nsis_package, version_comment);

  struct Case {
    std::string name;
    AvailableUpdate update;
    std::string package;
    std::string error;
  };
  // A key mismatch gets its own message. A changed package byte fails in both signature forms, and
  // so does a changed trusted comment.
  const std::vector<Case> cases{
      {"another key", other_key, nsis_package, "The signature was created with a different key than the one provided"},
      {"flipped package byte", update_for(nsis_package), flipped, "The signature verification failed"},
      {"flipped legacy package byte", update_for(nsis_package, version_comment, SignatureForm::legacy), flipped,
       "The signature verification failed"},
      {"flipped trusted comment", flipped_comment, nsis_package, "The signature verification failed"},
  };
  for (const auto& c : cases) {
    const auto installed = install(c.update, c.package);
    ASSERT_FALSE(installed.has_value()) << c.name;
    EXPECT_EQ(installed.error().display_text(), c.error) << c.name;
    expect_nothing_written_and_no_hook();
  }
}

TEST_F(UpdateInstallationTest, SignedVersionRule) {
  const std::string refused_031 =
      "The update was signed for version 0.3.1 but the update endpoint announced version 0.3.0. The endpoint response "
      "may have been tampered with to force installing a different release.";
  const std::string refused_spaced =
      "The update was signed for version 0.3.0  but the update endpoint announced version 0.3.0. The endpoint "
      "response may have been tampered with to force installing a different release.";
  struct Case {
    std::string comment;
    std::optional<std::string> error;
  };
  // A leading v on the signed version is accepted. A trailing space before the tab makes it differ
  // from 0.3.0. With no version field there is nothing to compare and the install goes on.
  const std::vector<Case> cases{
      {"timestamp:1\tversion:0.3.1", refused_031},
      {"timestamp:1\tversion:v0.3.0", std::nullopt},
      {"timestamp:1\tversion:0.3.0 \tfile:package.bin", refused_spaced},
      {"timestamp:1\tfile:package.bin", std::nullopt},
  };
  for (const auto& c : cases) {
    events.clear();
    const auto installed = install(update_for(nsis_package, c.comment), nsis_package);
    if (c.error) {
      ASSERT_FALSE(installed.has_value()) << c.comment;
      EXPECT_EQ(installed.error().display_text(), *c.error);
      expect_nothing_written_and_no_hook();
    } else {
      EXPECT_TRUE(installed.has_value()) << c.comment;
      std::filesystem::remove_all(update_folder());
    }
  }
}

TEST_F(UpdateInstallationTest, UnrecognisedPackagesAreRefusedBeforeTheDisk) {
  // A lone byte, a script header and the two NSIS lead characters in reverse order are all refused
  // before any folder is made.
  for (const std::string& package : {std::string("M"), std::string("#!/bin/sh\n"), std::string("ZM")}) {
    const auto installed = install(update_for(package), package);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().display_text(), "invalid updater binary format");
    expect_nothing_written_and_no_hook();
  }
}

TEST_F(UpdateInstallationTest, FailedStartRemovesTheFolderAfterTheHook) {
  // Makes the recorded start fail, so the installation must call off the exit and remove its
  // folder.
  start_result = std::unexpected(launch_failure_text(31));
  const auto installed = install(update_for(nsis_package), nsis_package);
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().display_text(), "no application is associated with the installer");
  EXPECT_TRUE(update_folders().empty());
  // The client goes on: what the hook let go is taken back.
  EXPECT_EQ(events, (std::vector<std::string>{"before exit", "start", "exit called off"}));
}

TEST_F(UpdateInstallationTest, RealStartEndsTheProcessWithCodeZeroAndKeepsTheFolder) {
  const auto zip = make_zip({{"setup.exe", std::string(recording_installer)}});
  const auto update = update_for(zip);
  // EXPECT_EXIT runs the installation in a child process, which must end with code 0 once the
  // script has started. The update folder stays behind for the installer, so the parent still
  // finds it.
  EXPECT_EXIT(install_update_package(update, as_bytes(zip)), ::testing::ExitedWithCode(0), "");
  const auto folder = update_folder();
  const auto args = folder / "setup.exe.args";
  // The script runs on its own, so the test waits up to 200 times 50 ms, ten seconds in all, for
  // its argument file.
  for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(args));
  EXPECT_EQ(read_file(args), "[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--minimized]\n[/x]\n[a b\\]\n");
}

TEST_F(UpdateInstallationTest, RealMsiStartFindsMsiexecByName) {
  const auto tools = scratch.path() / "tools";
  std::filesystem::create_directories(tools);
  // A recording script named msiexec.exe is made executable and put first on PATH, and SYSTEMROOT
  // is cleared, so msiexec has to be found by name.
  write_file(tools / "msiexec.exe", std::string(recording_installer));
  std::filesystem::permissions(tools / "msiexec.exe", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (tools.string() + ":" + old_path).c_str(), 1);
  ::unsetenv("SYSTEMROOT");
  const auto update = update_for(msi_package);
  EXPECT_EXIT(install_update_package(update, as_bytes(msi_package)), ::testing::ExitedWithCode(0), "");
  ::setenv("PATH", old_path.c_str(), 1);
  const auto args = tools / "msiexec.exe.args";
  for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(args));
  const auto installer = update_folder() / "Oltrevan-0.3.0-installer.msi";
  // The MSI-encoded LAUNCHAPPARGS value is compared in the form the script receives it after
  // splitting.
  EXPECT_EQ(read_file(args), "[/i]\n[" + installer.string() +
                                 "]\n[/passive]\n[/promptrestart]\n[AUTOLAUNCHAPP=True]\n"
                                 "[LAUNCHAPPARGS=--minimized /x \"a b\"\"]\n");
}

TEST_F(UpdateInstallationTest, RealStartOfAForeignProgramFailsAndRemovesTheFolder) {
  // The real hand-over is asked to start an NSIS package that cannot run here; its system message
  // comes back, and the folder is removed.
  const auto installed = install_update_package(update_for(nsis_package), as_bytes(nsis_package));
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().display_text(), "An attempt was made to load a program with an incorrect format.");
  EXPECT_TRUE(update_folders().empty());
}

// Leaves the extra headers empty and endless off.
Route route(int status, std::string body, bool truncate = false) {
  Route answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.truncate = truncate;
  return answer;
}

class UpdateDownloadTest : public UpdateInstallationTest {
 protected:
  void SetUp() override {
    // The server is built only after the skip check, because its constructor throws when there is
    // no test authority.
    if (!LocalHttpsServer::key_directory()) GTEST_SKIP() << "this build has no test certificate authority";
    server.emplace();
  }
  std::optional<LocalHttpsServer> server;

  AvailableUpdate served(std::string_view target) {
    // Signed over text_package and downloaded from the local server, with the test authority
    // trusted and the manifest's user agent sent.
    auto update = update_for(text_package);
    update.download_url = *support::parse_web_address(server->address(target));
    update.request_options.extra_certificate_authorities = LocalHttpsServer::certificate_authority();
    update.request_options.user_agent = std::string(oltrevan::manifest::update_user_agent);
    return update;
  }
};

TEST_F(UpdateDownloadTest, DownloadsWithAcceptAndUserAgentThenInstalls) {
  server->serve("/Oltrevan-0.3.0.exe", route(200, text_package));
  ASSERT_TRUE(fetch_and_apply_update(served("/Oltrevan-0.3.0.exe"), hand_over));
  EXPECT_EQ(read_file(update_folder() / "Oltrevan-0.3.0-installer.exe"), text_package);
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  // No Accept header was configured, so application/octet-stream is added by the download itself.
  EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(requests[0].header("User-Agent"), oltrevan::manifest::update_user_agent);
}

TEST_F(UpdateDownloadTest, ConfiguredAcceptHeaderIsKept) {
  server->serve("/p.exe", route(200, text_package));
  auto update = served("/p.exe");
  // The configured lower-case accept must be the first Accept value the server logs.
  update.headers = {{"accept", "*/*"}};
  ASSERT_TRUE(fetch_and_apply_update(update, hand_over));
  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
}

TEST_F(UpdateDownloadTest, StatusOutsideTwoHundredsIsNamedBetweenBackticks) {
  server->serve("/teapot", route(418, ""));
  server->serve("/odd", route(599, ""));
  Route endless = route(404, "missing ");
  endless.endless = true;
  // The endless route announces a huge body and keeps the connection open, so a download that read
  // the body of an error answer would never finish.
  server->serve("/endless", endless);
  struct Case {
    std::string target;
    std::string error;
  };
  const Case cases[] = {
      {"/missing", "`Download request failed with status: 404 Not Found`"},
      {"/teapot", "`Download request failed with status: 418 I'm a teapot`"},
      {"/odd", "`Download request failed with status: 599 <unknown status code>`"},
      // The body of a failed answer is never read, however long.
      {"/endless", "`Download request failed with status: 404 Not Found`"},
  };
  for (const auto& c : cases) {
    // The request runs under a 60-second bound; on a timeout the server is stopped and the case
    // fails instead of hanging the run.
    const auto installed = finished_within(*server, std::chrono::seconds(60),
                                           [&] { return fetch_and_apply_update(served(c.target), hand_over); });
    ASSERT_TRUE(installed.has_value()) << c.target << ": the download was still reading the body";
    ASSERT_FALSE(installed->has_value());
    EXPECT_EQ(installed->error().display_text(), c.error);
    expect_nothing_written_and_no_hook();
  }
}

TEST_F(UpdateDownloadTest, TransportAndBodyFailuresGiveTheClientsMessage) {
  server->serve("/cut", route(200, text_package, true));
  auto unreachable = served("/x");
  unreachable.download_url =
      *support::parse_web_address("https://127.0.0.1:" + std::to_string(closed_local_port()) + "/x");
  // A body cut short and a refused connection must both fail with a message and leave nothing
  // behind.
  for (const auto& update : {served("/cut"), unreachable}) {
    const auto installed = fetch_and_apply_update(update, hand_over);
    ASSERT_FALSE(installed.has_value());
    EXPECT_FALSE(installed.error().display_text().empty());
    expect_nothing_written_and_no_hook();
  }
}

TEST_F(UpdateDownloadTest, APackageIsNeverFetchedAfterARedirectFromHttpsToHttp) {
  Route to_plain_http = route(302, "");
  // The redirect points at plain http on a port where nothing listens, so a redirect that was
  // followed would fail with a connection error and not with the expected refusal text.
  to_plain_http.headers = {{"Location", "http://127.0.0.1:" + std::to_string(closed_local_port()) + "/p.exe"}};
  server->serve("/p.exe", to_plain_http);
  const auto installed = fetch_and_apply_update(served("/p.exe"), hand_over);
  ASSERT_FALSE(installed.has_value());
  EXPECT_NE(installed.error().display_text().find("a redirect from https to plain http is not followed"),
            std::string::npos)
      << installed.error().display_text();
  expect_nothing_written_and_no_hook();
}

}  // namespace
