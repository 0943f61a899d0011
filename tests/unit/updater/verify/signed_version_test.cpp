/*
 * Checks how the version recorded in a minisign trusted comment is found and compared with the
 * version an update endpoint announces. signed_version takes the first tab-separated part that
 * begins exactly with "version:" and returns the rest of that part unchanged. check_signed_version
 * refuses a mismatch with the message that mismatch builds, and refuses a missing part only when
 * its third argument is true.
 */
#include "components/updater/verify/signed_version.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using components::check_signed_version;
using components::signed_version;

// Full expected refusal text, with both versions quoted exactly as given.
std::string mismatch(std::string_view signed_text, std::string_view announced) {
  return "The update was signed for version " + std::string(signed_text) +
         " but the update endpoint announced version " + std::string(announced) +
         ". The endpoint response may have been tampered with to force installing a different release.";
}

// Matching is case-sensitive and anchored at a part's start, and parts are split only on tabs.
// Nothing is trimmed, so a trailing space stays in the version.
TEST(SignedVersion, FirstVersionPartDecides) {
  struct Case {
    std::string_view comment;
    std::optional<std::string_view> version;
  };
  const Case cases[] = {
      {"timestamp:1\tfile:x\tversion:0.3.0", "0.3.0"},
      {"version:0.3.0", "0.3.0"},
      {"version:1.0.0\tversion:2.0.0", "1.0.0"},
      {"version:", ""},
      {"version:0.3.0 \tfile:x", "0.3.0 "},
      {"timestamp:1\tfile:x", std::nullopt},
      {"", std::nullopt},
      {"Version:0.3.0", std::nullopt},
      {"version :0.3.0", std::nullopt},
      {" version:0.3.0", std::nullopt},
      {"timestamp:1 version:0.3.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
}

TEST(SignedVersion, MustMatchTheAnnouncedVersion) {
  struct Case {
    std::string_view comment;
    std::string_view announced;
    bool accepted;
  };
  // A leading v, even doubled, is ignored on either side. Pre-release and build parts must match
  // too, so 0.3.0+7 and 0.3.0+8 differ. When neither side parses as a version, the texts are
  // compared directly.
  const Case cases[] = {
      {"timestamp:1\tversion:0.3.0", "0.3.0", true},
      {"version:v0.3.0", "0.3.0", true},
      {"version:vv0.3.0", "0.3.0", true},
      {"version:0.3.0", "v0.3.0", true},
      {"version:0.3.0-beta.1+7", "0.3.0-beta.1+7", true},
      {"timestamp:1\tfile:x", "0.3.0", true},
      {"version:0.3.1", "0.3.0", false},
      {"version:0.3.0-beta.1", "0.3.0", false},
      {"version:0.3.0+7", "0.3.0", false},
      {"version:0.3.0+7", "0.3.0+8", false},
      {"version:0.3.0 \tfile:x", "0.3.0", false},
      {"version:03.0", "0.3.0", false},
      {"version:not a version", "not a version", true},  // neither parses: compared as text
      {"version:", "0.3.0", false},
  };
  for (const auto& c : cases) {
    const auto checked = check_signed_version(c.comment, c.announced, false);
    EXPECT_EQ(checked.has_value(), c.accepted) << c.comment << " vs " << c.announced;
    // Every refused case contains a version part, so signed_version yields a value to dereference.
    if (!c.accepted && !checked) {
      EXPECT_EQ(checked.error().display_text(), mismatch(*signed_version(c.comment), c.announced));
    }
  }
}

TEST(SignedVersion, MissingVersionPartFailsOnlyWhenRequired) {
  EXPECT_TRUE(check_signed_version("timestamp:1", "0.3.0", false));
  const auto required = check_signed_version("timestamp:1", "0.3.0", true);
  ASSERT_FALSE(required);
  // Only one word of the message is checked when the version part is required.
  EXPECT_NE(required.error().display_text().find("require"), std::string::npos);
  EXPECT_TRUE(check_signed_version("version:0.3.0", "0.3.0", true));
}

}  // namespace
