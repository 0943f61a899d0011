/*
 * Checks read_updater_settings, which turns a JSON value into UpdaterSettings or an error whose
 * display text is compared word for word. It also checks UpdateService::start, which runs the same
 * reading on the application's `updater` entry. Refusal cases pair a JSON text with the exact
 * message. Acceptance cases go through the `accepted` helper, which reports the reader's error and
 * falls back to default settings. Member names are read in both camelCase and kebab-case, and
 * errors name the camelCase spelling. The last two tests start a service from the program's own
 * entry and from broken copies of it.
 */
#include "components/updater/updater_settings.hpp"

#include <gtest/gtest.h>

#include "components/updater/update_service.hpp"
#include "manifest/update_settings.hpp"

namespace {

using components::InstallMode;
using components::read_updater_settings;
using components::UpdaterSettings;
using nlohmann::json;

// Expected text for any endpoint whose scheme is not https, including when the insecure-transport
// switch is present but set to false.
constexpr const char* https_message = "The configured updater endpoint must use a secure protocol like `https`.";

// Builds the expected error from the web-address parser itself, so the cases require the settings
// reader to pass the parser's message through unchanged. If the parser accepted the text, the
// placeholder "(parsed)" can never match and the case fails.
std::string address_parser_message(const char* text) {
  auto parsed = support::parse_web_address(text);
  return parsed ? std::string("(parsed)") : parsed.error().display_text();
}

// One input that must be refused: the raw JSON text and the complete display text of its error.
struct RefusedCase {
  const char* settings;
  std::string error;
};

// Covers missing and mistyped members, insecure or unparsable endpoints, a member given in both
// spellings (reported as a duplicate of the camelCase name), case-sensitive install modes, and a
// top-level value that is not an object. One bad endpoint among good ones, as in the
// https-then-ftp case, refuses the whole settings.
TEST(UpdaterSettings, RefusesWhatTheCheckRefuses) {
  const RefusedCase cases[] = {
      {R"({"endpoints": ["https://example.com/latest.json"]})", "missing field `pubkey`"},
      {R"({})", "missing field `pubkey`"},
      {R"({"endpoints": ["http://example.com/latest.json"], "pubkey": "k"})", https_message},
      {R"({"endpoints": ["https://a.example/x", "ftp://b.example/x"], "pubkey": "k"})", https_message},
      {R"({"endpoints": ["http://example.com/latest.json"], "pubkey": "k", "dangerousInsecureTransportProtocol": false})",
       https_message},
      {R"({"endpoints": ["not an address"], "pubkey": "k"})", address_parser_message("not an address")},
      {R"({"endpoints": ["/latest.json"], "pubkey": "k"})", address_parser_message("/latest.json")},
      {R"({"endpoints": ["https://exa mple.com/"], "pubkey": "k"})", address_parser_message("https://exa mple.com/")},
      {R"({"pubkey": "k", "windows": {"installMode": "passive", "install-mode": "quiet"}})",
       "duplicate field `installMode`"},
      {R"({"pubkey": "k", "windows": {"installerArgs": [], "installer-args": []}})", "duplicate field `installerArgs`"},
      {R"({"pubkey": "k", "allowDowngrades": true, "allow-downgrades": true})", "duplicate field `allowDowngrades`"},
      {R"({"pubkey": "k", "windows": {"installMode": "silent"}})",
       "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": "k", "windows": {"installMode": "Passive"}})",
       "unknown variant `Passive`, expected one of `basicUi`, `quiet`, `passive`"},
      {R"({"pubkey": 7})", "invalid type: integer `7`, expected a string for `pubkey`"},
      {R"({"pubkey": null})", "invalid type: null, expected a string for `pubkey`"},
      {R"({"pubkey": "k", "endpoints": "https://example.com/"})",
       R"(invalid type: string "https://example.com/", expected a sequence of strings for `endpoints`)"},
      {R"({"pubkey": "k", "endpoints": [1]})", "invalid type: integer `1`, expected a string for `endpoints`"},
      {R"({"pubkey": "k", "windows": "passive"})", R"(invalid type: string "passive", expected a map for `windows`)"},
      {R"({"pubkey": "k", "windows": {"installerArgs": [true]}})",
       "invalid type: boolean `true`, expected a string for `installerArgs`"},
      {R"({"pubkey": "k", "dangerous-accept-invalid-certs": "yes"})",
       R"(invalid type: string "yes", expected a boolean for `dangerousAcceptInvalidCerts`)"},
      {R"(null)", "invalid type: null, expected the updater settings map"},
      {R"([])", "invalid type: sequence, expected the updater settings map"},
  };
  for (const auto& c : cases) {
    // json::parse is expected to succeed on every case text, so only the settings reader is under
    // test.
    auto settings = read_updater_settings(json::parse(c.settings));
    ASSERT_FALSE(settings.has_value()) << c.settings;
    // ASSERT_FALSE above ends the test before error() would be read from a value that holds
    // settings.
    EXPECT_EQ(settings.error().display_text(), c.error) << c.settings;
  }
}

// Reads settings that must be accepted. The error text is streamed only when EXPECT_TRUE fails, so
// error() is read only when there is one. A refusal yields default UpdaterSettings, so the calling
// test keeps running and reports its own mismatches too.
UpdaterSettings accepted(const char* text) {
  auto settings = read_updater_settings(json::parse(text));
  EXPECT_TRUE(settings.has_value()) << text << ": " << settings.error().display_text();
  return settings.value_or(UpdaterSettings{});
}

// A typical entry: one https endpoint, a key and a Windows install mode. Every dangerous switch
// and the version and downgrade switches default to false, and the installer argument list
// defaults to empty.
TEST(UpdaterSettings, ReadsTheProgramsSettings) {
  auto settings = accepted(
      R"({"endpoints": ["https://download.example.com/latest.json"], "pubkey": "a2V5", "windows": {"installMode": "passive"}})");
  ASSERT_EQ(settings.endpoints.size(), 1u);
  EXPECT_EQ(settings.endpoints[0].href(), "https://download.example.com/latest.json");
  EXPECT_EQ(settings.pubkey, "a2V5");
  ASSERT_TRUE(settings.windows.has_value());
  EXPECT_EQ(settings.windows->install_mode, InstallMode::passive);
  EXPECT_TRUE(settings.windows->installer_arguments.empty());
  EXPECT_FALSE(settings.dangerous_insecure_transport_protocol);
  EXPECT_FALSE(settings.dangerous_accept_invalid_certs);
  EXPECT_FALSE(settings.dangerous_accept_invalid_hostnames);
  EXPECT_FALSE(settings.require_signed_version);
  EXPECT_FALSE(settings.allow_downgrades);
}

// install_mode() gives passive whether `windows` is absent, null, empty, or holds only members the
// reader does not know.
TEST(UpdaterSettings, InstallModeIsPassiveWhenNotGiven) {
  for (const char* text : {R"({"pubkey": "k"})", R"({"pubkey": "k", "windows": null})",
                           R"({"pubkey": "k", "windows": {}})", R"({"pubkey": "k", "windows": {"other": 1}})"})
    EXPECT_EQ(accepted(text).install_mode(), InstallMode::passive) << text;
}

TEST(UpdaterSettings, ReadsBothSpellingsOfEveryMember) {
  struct Case {
    const char* text;
    // Pointer to the bool member that the case's text should set, so one loop checks every switch
    // in both spellings.
    bool UpdaterSettings::*field;
  };
  const Case switches[] = {
      {R"({"pubkey": "k", "dangerousInsecureTransportProtocol": true})",
       &UpdaterSettings::dangerous_insecure_transport_protocol},
      {R"({"pubkey": "k", "dangerous-insecure-transport-protocol": true})",
       &UpdaterSettings::dangerous_insecure_transport_protocol},
      {R"({"pubkey": "k", "dangerousAcceptInvalidCerts": true})", &UpdaterSettings::dangerous_accept_invalid_certs},
      {R"({"pubkey": "k", "dangerous-accept-invalid-certs": true})", &UpdaterSettings::dangerous_accept_invalid_certs},
      {R"({"pubkey": "k", "dangerousAcceptInvalidHostnames": true})",
       &UpdaterSettings::dangerous_accept_invalid_hostnames},
      {R"({"pubkey": "k", "dangerous-accept-invalid-hostnames": true})",
       &UpdaterSettings::dangerous_accept_invalid_hostnames},
      {R"({"pubkey": "k", "requireSignedVersion": true})", &UpdaterSettings::require_signed_version},
      {R"({"pubkey": "k", "require-signed-version": true})", &UpdaterSettings::require_signed_version},
      {R"({"pubkey": "k", "allowDowngrades": true})", &UpdaterSettings::allow_downgrades},
      {R"({"pubkey": "k", "allow-downgrades": true})", &UpdaterSettings::allow_downgrades},
  };
  // `.*field` reads the chosen member from the settings each text produced.
  for (const auto& [text, field] : switches) EXPECT_TRUE(accepted(text).*field) << text;

  struct ModeCase {
    const char* text;
    InstallMode mode;
  };
  // The three modes are spread over both spellings of installMode.
  const ModeCase modes[] = {
      {R"({"pubkey": "k", "windows": {"installMode": "basicUi"}})", InstallMode::basic_ui},
      {R"({"pubkey": "k", "windows": {"install-mode": "quiet"}})", InstallMode::quiet},
      {R"({"pubkey": "k", "windows": {"install-mode": "passive"}})", InstallMode::passive},
  };
  for (const auto& [text, mode] : modes) EXPECT_EQ(accepted(text).install_mode(), mode) << text;

  // Arguments are kept in order and as given, so "b c" stays one argument with its space.
  for (const char* text : {R"({"pubkey": "k", "windows": {"installerArgs": ["/a", "b c"]}})",
                           R"({"pubkey": "k", "windows": {"installer-args": ["/a", "b c"]}})"})
    EXPECT_EQ(accepted(text).windows->installer_arguments, (std::vector<std::string>{"/a", "b c"})) << text;
}

// Edge cases the reader accepts: letter case in the scheme and host, http with the insecure switch
// set to true, an empty endpoint list, unknown members, and template variables in an endpoint.
TEST(UpdaterSettings, AcceptsWhatTheCheckLetsThrough) {
  // Upper-case scheme: parsing lowers it.
  auto upper = accepted(R"({"endpoints": ["HTTPS://Example.COM/latest.json"], "pubkey": "k"})");
  EXPECT_EQ(upper.endpoints.at(0).href(), "https://example.com/latest.json");
  // http with the insecure-transport switch, in either spelling.
  accepted(R"({"endpoints": ["http://example.com/"], "pubkey": "k", "dangerousInsecureTransportProtocol": true})");
  accepted(R"({"endpoints": ["http://example.com/"], "pubkey": "k", "dangerous-insecure-transport-protocol": true})");
  // An empty endpoint list passes here (the update client refuses it later).
  EXPECT_TRUE(accepted(R"({"endpoints": [], "pubkey": "k"})").endpoints.empty());
  // Unknown members are skipped.
  accepted(R"({"pubkey": "k", "somethingElse": {"x": [1, 2]}, "dialog": true})");
  // Variables in an endpoint stay as the parser wrote them.
  auto variables =
      accepted(R"({"endpoints": ["https://example.com/{{target}}/x?v={{current_version}}"], "pubkey": "k"})");
  // The braces in the path come back percent-encoded, while those in the query stay as written.
  // The expected href is the parser's output, not the input text.
  EXPECT_EQ(variables.endpoints.at(0).href(), "https://example.com/%7B%7Btarget%7D%7D/x?v={{current_version}}");
}

TEST(UpdaterSettings, TheProgramsOwnEntryPassesTheCheckAtStart) {
  components::UpdateService service;
  framework::ApplicationHandle no_application(nullptr);  // the check reads only its entry
  // The same builder the program's manifest uses, so a change to the shipped settings that the
  // check refuses fails here.
  json entry = oltrevan::manifest::build_update_settings();
  ASSERT_TRUE(service.start(no_application, &entry).has_value());
  // After a successful start, settings() holds what was read: one endpoint and the default passive
  // mode.
  ASSERT_TRUE(service.settings().has_value());
  EXPECT_EQ(service.settings()->endpoints.size(), 1u);
  EXPECT_EQ(service.settings()->install_mode(), InstallMode::passive);
}

TEST(UpdaterSettings, AFailedCheckFailsTheStartNamingTheEntryAndCause) {
  components::UpdateService service;
  framework::ApplicationHandle no_application(nullptr);
  json without_key = oltrevan::manifest::build_update_settings();
  // Removing pubkey is the smallest change that makes the shipped entry fail the check.
  without_key.erase("pubkey");
  auto started = service.start(no_application, &without_key);
  ASSERT_FALSE(started.has_value());
  // start prefixes the reader's own message with the name of the entry.
  EXPECT_EQ(started.error().display_text(), "invalid `updater` settings: missing field `pubkey`");
  // A failed start leaves no settings behind.
  EXPECT_FALSE(service.settings().has_value());

  // A null entry pointer is read as a JSON null, so the error is the one for a value that is not a
  // map.
  auto without_entry = service.start(no_application, nullptr);
  ASSERT_FALSE(without_entry.has_value());
  EXPECT_EQ(without_entry.error().display_text(),
            "invalid `updater` settings: invalid type: null, expected the updater settings map");
}

}  // namespace
