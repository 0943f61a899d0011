/*
 * Unit tests for reading update manifests from JSON, choosing a package by platform key, deciding
 * whether an offered version counts as newer, and filling placeholders in endpoint addresses. Each
 * test runs a table of cases through one function and compares either the result fields or the
 * exact error text. The `read` helper is the shared entry point: it parses the body with duplicate
 * keys marked, then passes the document to `read_update_manifest`. Expected messages from the
 * version, date and address parsers are produced by calling those parsers, so the tests check how
 * the reader wraps them rather than the parsers' own wording.
 */
#include "components/updater/check/update_manifest.hpp"

#include <gtest/gtest.h>

#include "components/updater/check/update_check.hpp"
#include "support/json_members.hpp"
#include "support/rfc3339.hpp"

namespace {

using components::PackageLocation;
using components::UpdateManifest;

// Both failure stages are collapsed into a `TextError`, so cases compare display text only. A JSON
// syntax failure gains the "not JSON: " prefix. None of the refusal table's messages carry that
// prefix, so even the `duplicate field` errors are raised by the manifest reader and not at parse
// time.
std::expected<UpdateManifest, support::TextError> read(std::string_view body) {
  auto document = support::parse_json_marking_duplicates(body);
  if (!document) return std::unexpected("not JSON: " + document.error().display_text());
  auto manifest = components::read_update_manifest(*document);
  if (!manifest) return std::unexpected(manifest.error().display_text());
  return std::move(*manifest);
}

// Calls `.error()` without checking, so it must only be given text the parser rejects. Callers
// pass the text the parser actually sees: for the body "v" that is "", because the reader strips
// leading "v"s first.
std::string version_parser_message(std::string_view text) {
  return support::parse_semantic_version(text).error().display_text();
}
std::string date_parser_message(std::string_view text) { return support::parse_rfc3339(text).error().display_text(); }
std::string address_parser_message(std::string_view text) {
  return support::parse_web_address(text).error().display_text();
}

// Shared by the map-form and sequence-form cases, since both forms end in the same single-package
// check.
constexpr const char* url_not_set = "the `url` field was not set on the updater response";
constexpr const char* signature_not_set = "the `signature` field was not set on the updater response";

// `error` is the whole expected display text. It is a `std::string` so that entries can
// concatenate a fixed prefix with a parser's message.
struct RefusedCase {
  const char* body;
  std::string error;
};

// "version" and "name" count as one field here, so any second occurrence under either spelling is
// a duplicate. The "yesterday" case has no `platforms` and no `url`, yet it reports the date
// error, which shows the date is checked before the package members.
TEST(UpdateManifest, RefusesWhatTheReaderRefuses) {
  const RefusedCase cases[] = {
      // Required version, given once under either name.
      {R"({"notes": "x", "platforms": {}})", "missing field `version`"},
      {R"({"version": "0.3.0", "name": "0.3.0", "platforms": {}})", "duplicate field `version`"},
      {R"({"name": "0.3.0", "version": "0.3.0", "platforms": {}})", "duplicate field `version`"},
      {R"({"version": "0.3.0", "version": "0.4.0", "platforms": {}})", "duplicate field `version`"},
      {R"({"name": "0.3.0", "name": "0.4.0", "platforms": {}})", "duplicate field `version`"},
      {R"({"version": "0.3.0", "notes": "a", "notes": "b", "platforms": {}})", "duplicate field `notes`"},
      {R"({"version": "0.3.0", "platforms": {}, "platforms": {}})", "duplicate field `platforms`"},
      // Versions: leading "v"s only, then exactly a semantic version.
      {R"({"version": "0.3", "platforms": {}})", version_parser_message("0.3")},
      {R"({"version": "00.3.0", "platforms": {}})", version_parser_message("00.3.0")},
      {R"({"version": "V0.3.0", "platforms": {}})", version_parser_message("V0.3.0")},
      {R"({"version": "v", "platforms": {}})", version_parser_message("")},
      {R"({"version": " 0.3.0", "platforms": {}})", version_parser_message(" 0.3.0")},
      {R"({"version": "0.3.0-", "platforms": {}})", version_parser_message("0.3.0-")},
      // Member types.
      {R"({"version": 3, "platforms": {}})", "invalid type: integer `3`, expected a string for `version`"},
      {R"({"version": null, "platforms": {}})", "invalid type: null, expected a string for `version`"},
      {R"({"version": "0.3.0", "notes": 5, "platforms": {}})",
       "invalid type: integer `5`, expected a string for `notes`"},
      {R"({"version": "0.3.0", "pub_date": 1.5, "platforms": {}})",
       "invalid type: floating point `1.5`, expected a string for `pub_date`"},
      {R"({"version": "0.3.0", "platforms": []})", "invalid type: sequence, expected a map for `platforms`"},
      {R"({"version": "0.3.0", "platforms": {}, "url": 1})", "invalid type: integer `1`, expected a string for `url`"},
      {R"({"version": "0.3.0", "platforms": {}, "url": "relative/path"})",
       "invalid value for `url`: " + address_parser_message("relative/path")},
      {R"({"version": "0.3.0", "platforms": {}, "signature": false})",
       "invalid type: boolean `false`, expected a string for `signature`"},
      // Platform entries.
      {R"({"version": "0.3.0", "platforms": {"windows-x86_64": "x"}})",
       R"(invalid type: string "x", expected a platform entry map)"},
      {R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"url": "https://d.example/a.exe"}}})",
       "missing field `signature`"},
      {R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"signature": "s"}}})", "missing field `url`"},
      {R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"url": "no address", "signature": "s"}}})",
       "invalid value for `url`: " + address_parser_message("no address")},
      {R"({"version": "0.3.0", "platforms": {"x": {"url": "https://d.example/", "url": "https://d.example/", "signature": "s"}}})",
       "duplicate field `url`"},
      {R"({"version": "0.3.0", "platforms": {"linux-x86_64": {"url": "https://d.example/", "signature": "s"}, "linux-x86_64": {"url": "https://d.example/", "signature": "s"}}})",
       "duplicate field `linux-x86_64`"},
      // The date, then the single package's url and signature, in that order.
      {R"({"version": "0.3.0", "pub_date": "2024-13-01T00:00:00Z", "platforms": {}})",
       "invalid value for `pub_date`: " + date_parser_message("2024-13-01T00:00:00Z")},
      {R"({"version": "0.3.0", "pub_date": "yesterday"})",
       "invalid value for `pub_date`: " + date_parser_message("yesterday")},
      {R"({"version": "0.3.0"})", url_not_set},
      {R"({"version": "0.3.0", "platforms": null})", url_not_set},
      {R"({"version": "0.3.0", "signature": "s"})", url_not_set},
      {R"({"version": "0.3.0", "url": null, "signature": "s"})", url_not_set},
      {R"({"version": "0.3.0", "url": "https://d.example/a.exe"})", signature_not_set},
      {R"({"version": "0.3.0", "url": "https://d.example/a.exe", "signature": null})", signature_not_set},
      // The positional form: exactly six elements, the version first.
      {R"(["0.3.0", null, null, {}, null])", "invalid length 5, expected an update manifest sequence of 6 elements"},
      {R"(["0.3.0", null, null, {}, null, null, null])",
       "invalid length 7, expected an update manifest sequence of 6 elements"},
      {R"([])", "invalid length 0, expected an update manifest sequence of 6 elements"},
      {R"([null, null, null, {}, null, null])", "invalid type: null, expected a string for `version`"},
      {R"(["0.3.0", null, null, null, null, null])", url_not_set},
      {R"(["0.3.0", 1, null, {}, null, null])", "invalid type: integer `1`, expected a string for `notes`"},
      // Neither a map nor a sequence.
      {R"("0.3.0")", R"(invalid type: string "0.3.0", expected an update manifest map)"},
      {R"(null)", "invalid type: null, expected an update manifest map"},
      {R"(42)", "invalid type: integer `42`, expected an update manifest map"},
  };
  // ASSERT rather than EXPECT, because calling `error()` on an accepted manifest would be invalid.
  // The streamed body identifies which table row failed.
  for (const auto& c : cases) {
    auto manifest = read(c.body);
    ASSERT_FALSE(manifest.has_value()) << c.body;
    EXPECT_EQ(manifest.error().display_text(), c.error) << c.body;
  }
}

// `pub_date` is compared as the original text, offset and fraction included, so the reader keeps
// the string as given. `platform_keys` is compared as an ordered vector, in the map's iteration
// order.
struct AcceptedCase {
  const char* body;
  const char* version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::vector<std::string> platform_keys;  // empty with a single package
  const char* package_url;                 // the single package's, or nullptr
};

// An explicit null for `notes` or `pub_date` reads the same as an absent member. A capitalised
// "Version" is ignored like any unknown member, which shows that member names are matched with
// case.
TEST(UpdateManifest, ReadsWhatTheReaderAccepts) {
  const AcceptedCase cases[] = {
      {R"({"version": "0.3.0", "platforms": {"windows-x86_64": {"url": "https://d.example/a.exe", "signature": "s"}}})",
       "0.3.0",
       std::nullopt,
       std::nullopt,
       {"windows-x86_64"},
       nullptr},
      {R"({"version": "v0.3.0", "platforms": {}})", "0.3.0", std::nullopt, std::nullopt, {}, nullptr},
      {R"({"version": "vv0.3.0", "platforms": {}})", "0.3.0", std::nullopt, std::nullopt, {}, nullptr},
      {R"({"name": "0.3.0", "platforms": {}})", "0.3.0", std::nullopt, std::nullopt, {}, nullptr},
      {R"({"version": "v1.0.0-beta.1+7.x", "platforms": {}})",
       "1.0.0-beta.1+7.x",
       std::nullopt,
       std::nullopt,
       {},
       nullptr},
      {R"({"version": "0.3.0", "notes": "Correções", "pub_date": "2024-05-06T07:08:09.5-03:00", "url": "https://d.example/a.exe", "signature": "c2ln"})",
       "0.3.0",
       "Correções",
       "2024-05-06T07:08:09.5-03:00",
       {},
       "https://d.example/a.exe"},
      {R"({"version": "0.3.0", "notes": null, "pub_date": null, "platforms": {}})",
       "0.3.0",
       std::nullopt,
       std::nullopt,
       {},
       nullptr},
      // "platforms" decides when the single package's members are also there.
      {R"({"version": "0.3.0", "url": "https://d.example/top.exe", "signature": "t", "platforms": {"a": {"url": "https://d.example/a", "signature": "s"}, "b": {"url": "https://d.example/b", "signature": "s", "extra": 1}}})",
       "0.3.0",
       std::nullopt,
       std::nullopt,
       {"a", "b"},
       nullptr},
      // Members nobody reads are skipped, even repeated ones.
      {R"({"version": "0.3.0", "other": 1, "other": [2], "platforms": {}, "Version": "9.9.9"})",
       "0.3.0",
       std::nullopt,
       std::nullopt,
       {},
       nullptr},
      // The positional form.
      {R"(["v0.3.0", "n", "2024-01-01T00:00:00Z", null, "https://d.example/a.exe", "s"])",
       "0.3.0",
       "n",
       "2024-01-01T00:00:00Z",
       {},
       "https://d.example/a.exe"},
      {R"(["0.3.0", null, null, {"windows-x86_64": {"url": "https://d.example/a.exe", "signature": "s"}}, null, null])",
       "0.3.0",
       std::nullopt,
       std::nullopt,
       {"windows-x86_64"},
       nullptr},
  };
  // In gtest the streamed message is only evaluated when the assertion fails. That means
  // `manifest.error()` is reached only if the read failed.
  for (const auto& c : cases) {
    auto manifest = read(c.body);
    ASSERT_TRUE(manifest.has_value()) << c.body << ": " << manifest.error().display_text();
    EXPECT_EQ(manifest->version.to_string(), c.version) << c.body;
    EXPECT_EQ(manifest->notes, c.notes) << c.body;
    EXPECT_EQ(manifest->pub_date, c.pub_date) << c.body;
    // Every accepted case sets exactly one of `package` and `platforms`, and `package_url` picks
    // which one is checked. When `platforms` is present, top-level `url` and `signature` are
    // ignored, as the mixed case above shows.
    if (c.package_url != nullptr) {
      EXPECT_FALSE(manifest->platforms.has_value()) << c.body;
      ASSERT_TRUE(manifest->package.has_value()) << c.body;
      EXPECT_EQ(manifest->package->url.href(), c.package_url) << c.body;
    } else {
      EXPECT_FALSE(manifest->package.has_value()) << c.body;
      ASSERT_TRUE(manifest->platforms.has_value()) << c.body;
      std::vector<std::string> keys;
      for (const auto& [key, entry] : *manifest->platforms) keys.push_back(key);
      EXPECT_EQ(keys, c.platform_keys) << c.body;
    }
  }
}

// Candidates are tried in the order of `keys`, not the map's order. In the second case the plain
// key appears first in the JSON, yet the "-nsis" entry wins. Matching is exact and case-sensitive:
// "Windows-x86_64" and "windows-x86_64-msi" both fail. An empty map fails with a message that
// lists every candidate.
TEST(UpdateManifest, SelectsTheFirstCandidateKeyFound) {
  const std::vector<std::string> keys{"windows-x86_64-nsis", "windows-x86_64"};
  auto entry = [](const char* key, const char* url) {
    return std::string("\"") + key + R"(": {"url": ")" + url + R"(", "signature": "s"})";
  };
  struct Case {
    std::string platforms;
    const char* chosen;  // nullptr when none is found
  };
  const Case cases[] = {
      {entry("windows-x86_64", "https://d.example/plain"), "https://d.example/plain"},
      {entry("windows-x86_64", "https://d.example/plain") + ", " +
           entry("windows-x86_64-nsis", "https://d.example/nsis"),
       "https://d.example/nsis"},
      {entry("windows-x86_64-msi", "https://d.example/msi") + ", " + entry("linux-x86_64", "https://d.example/linux"),
       nullptr},
      {"", nullptr},
      {entry("Windows-x86_64", "https://d.example/case"), nullptr},
  };
  for (const auto& c : cases) {
    auto manifest = read(R"({"version": "0.3.0", "platforms": {)" + c.platforms + "}}");
    ASSERT_TRUE(manifest.has_value()) << manifest.error().display_text();
    auto package = components::select_package(*manifest, keys);
    if (c.chosen != nullptr) {
      ASSERT_TRUE(package.has_value()) << c.platforms;
      EXPECT_EQ(package->url.href(), c.chosen);
    } else {
      ASSERT_FALSE(package.has_value()) << c.platforms;
      EXPECT_EQ(package.error().display_text(),
                "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
                "response `platforms` object");
    }
  }
}

// With no `platforms`, the top-level package is returned for this candidate list without any key
// lookup, and its signature is kept as read.
TEST(UpdateManifest, ASinglePackageMatchesTheFirstCandidate) {
  auto manifest = read(R"({"version": "0.3.0", "url": "https://d.example/a.exe", "signature": "s"})");
  ASSERT_TRUE(manifest.has_value());
  auto package = components::select_package(*manifest, {"windows-x86_64-nsis", "windows-x86_64"});
  ASSERT_TRUE(package.has_value());
  EXPECT_EQ(package->url.href(), "https://d.example/a.exe");
  EXPECT_EQ(package->signature, "s");
}

// Build metadata takes part in the comparison, unlike plain semantic-version precedence. "0.2.0+1"
// beats "0.2.0". Numeric build identifiers compare as numbers (10 beats 9), an alphanumeric one
// ranks above a numeric one ("a" beats "1"), and a longer list wins when the shorter is its prefix
// ("1.1" beats "1"). Pre-releases stay below their release even with build metadata. Text
// identifiers compare by ASCII, so "Beta" sorts before "alpha".
TEST(VersionRule, StrictlyGreaterIncludingBuildMetadata) {
  struct Case {
    const char* offered;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"0.2.0", "0.2.0", false},
      {"0.2.0-rc.1", "0.2.0", false},
      {"0.2.0+1", "0.2.0", true},
      {"0.2.0", "0.2.0+1", false},
      {"0.2.0+1", "0.2.0+1", false},
      {"0.2.0+2", "0.2.0+1", true},
      {"0.2.0+10", "0.2.0+9", true},
      {"0.2.0+a", "0.2.0+1", true},
      {"0.2.0+1.1", "0.2.0+1", true},
      {"0.2.0-rc.1+5", "0.2.0", false},
      {"0.3.0", "0.2.0", true},
      {"0.2.1", "0.2.0", true},
      {"1.0.0", "0.2.0", true},
      {"0.1.9", "0.2.0", false},
      {"0.10.0", "0.9.0", true},
      {"18446744073709551615.0.0", "1.0.0", true},
      {"0.3.0-alpha", "0.2.0", true},
      {"1.0.0-alpha.1", "1.0.0-alpha", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", false},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},
      {"1.0.0-beta", "1.0.0-alpha.beta", true},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-rc.1", "1.0.0-beta.11", true},
      {"1.0.0", "1.0.0-rc.1", true},
      {"1.0.0-Beta", "1.0.0-alpha", false},  // ASCII: upper case sorts first
  };
  // Default-constructed settings do not allow downgrades, so each case tests the plain
  // strictly-greater rule.
  components::UpdaterSettings no_downgrades;
  for (const auto& c : cases) {
    auto offered = support::parse_semantic_version(c.offered).value();
    auto current = support::parse_semantic_version(c.current).value();
    EXPECT_EQ(components::is_newer_version(offered, current, no_downgrades), c.newer)
        << c.offered << " against " << c.current;
  }
}

// `allow_downgrades` lets an older version through, but an equal version is still refused, so
// re-offering the current version never counts as an update.
TEST(VersionRule, DowngradesOnlyWhenAllowed) {
  auto older = support::parse_semantic_version("0.1.0").value();
  auto current = support::parse_semantic_version("0.2.0").value();
  components::UpdaterSettings settings;
  EXPECT_FALSE(components::is_newer_version(older, current, settings));
  settings.allow_downgrades = true;
  EXPECT_TRUE(components::is_newer_version(older, current, settings));
  EXPECT_FALSE(components::is_newer_version(current, current, settings));
}

// Builds a client with only the version and the optional bundle kind set. The version must parse,
// since `.value()` is called unchecked.
components::UpdateClient client_for(const char* version, std::optional<std::string> kind) {
  components::UpdateClient client;
  client.current_version = support::parse_semantic_version(version).value();
  client.bundle_kind = std::move(kind);
  return client;
}

// Each placeholder is replaced in both its literal `{{name}}` form and its percent-encoded
// `%7B%7Bname%7D%7D` form, and every occurrence is replaced. A missing bundle kind becomes
// "unknown". The version is encoded first, so "0.2.0+7" is inserted as "0.2.0%2B7" in the path and
// the query alike. In these cases the target and arch expand to "windows" and "x86_64".
TEST(EndpointVariables, BothFormsAreReplacedWithTheEncodedVersion) {
  struct Case {
    const char* endpoint;
    const char* version;
    std::optional<std::string> kind;
    const char* expanded;
  };
  const Case cases[] = {
      {"https://d.example/latest.json", "0.2.0", "nsis", "https://d.example/latest.json"},
      {"https://d.example/%7B%7Bcurrent_version%7D%7D/latest.json", "0.2.0", "nsis",
       "https://d.example/0.2.0/latest.json"},
      {"https://d.example/u?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}", "0.2.0", "nsis",
       "https://d.example/u?v=0.2.0&t=windows&a=x86_64&b=nsis"},
      {"https://d.example/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bbundle_type%7D%7D", "0.2.0", std::nullopt,
       "https://d.example/windows/x86_64/unknown"},
      {"https://d.example/%7B%7Bcurrent_version%7D%7D?v={{current_version}}", "0.2.0+7", "nsis",
       "https://d.example/0.2.0%2B7?v=0.2.0%2B7"},
      {"https://d.example/{{target}}{{target}}", "0.2.0", "nsis", "https://d.example/windowswindows"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(components::expand_endpoint_variables(c.endpoint, client_for(c.version, c.kind)), c.expanded)
        << c.endpoint;
}

// Only some bytes are escaped, as uppercase %XX. '+' becomes %2B, while '-', '.' and space stay as
// they are. Control bytes and UTF-8 bytes are escaped one by one: 0x01 becomes %01, 0x7f becomes
// %7F, and the two bytes of "é" become %C3%A9. The explicit length 6 keeps the \x01 byte inside
// the string.
TEST(EndpointVariables, VersionEncoding) {
  struct Case {
    std::string text;
    const char* encoded;
  };
  const Case cases[] = {
      {"0.2.0", "0.2.0"},
      {"0.2.0+7", "0.2.0%2B7"},
      {"1.0.0-rc.1+a.b", "1.0.0-rc.1%2Ba.b"},
      {std::string("a\x01 \x7f\xc3\xa9", 6), "a%01 %7F%C3%A9"},
  };
  for (const auto& c : cases) EXPECT_EQ(components::encode_version_for_address(c.text), c.encoded);
}

// The kind-specific key comes first and the plain key second, which is the order `select_package`
// tries them in. With no bundle kind, only the plain key is produced.
TEST(PlatformKeys, KindFirstThenPlain) {
  EXPECT_EQ(components::candidate_platform_keys(client_for("0.2.0", "nsis")),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
  EXPECT_EQ(components::candidate_platform_keys(client_for("0.2.0", std::nullopt)),
            (std::vector<std::string>{"windows-x86_64"}));
}

}  // namespace
