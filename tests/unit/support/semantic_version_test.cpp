/*
 * Tests parse_semantic_version and compare_versions. Parsing splits the text into major, minor,
 * patch, pre-release and build metadata, and to_string must give each accepted text back
 * unchanged. Ordering follows semver precedence, then uses build metadata to order versions that
 * are otherwise equal.
 */
#include "support/semantic_version.hpp"

#include <gtest/gtest.h>

namespace {

using support::compare_versions;
using support::parse_semantic_version;

TEST(SemanticVersion, ParsesAllParts) {
  auto v = parse_semantic_version("1.22.333-beta.1+build.7");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre_release, "beta.1");
  EXPECT_EQ(v->build_metadata, "build.7");
  EXPECT_EQ(v->to_string(), "1.22.333-beta.1+build.7");
}

TEST(SemanticVersion, RejectsWhatTheGrammarForbids) {
  // Refused: leading zeros in numbers, numeric pre-release ids included, empty ids, characters
  // other than letters, digits and hyphens, surrounding spaces, and a major one past the largest
  // 64-bit unsigned value.
  for (const char* text : {"", "0.3", "00.3.0", "0.03.0", "1.2.3.4", "v1.2.3", "1.2.3-", "1.2.3+", "1.2.3-01",
                           "1.2.3-a..b", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "1.2.-3", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << text;
  }
}

TEST(SemanticVersion, AcceptsWhatTheGrammarAllows) {
  // 18446744073709551615 is 2^64 - 1, the largest major that parses.
  for (const char* text : {"0.0.0", "0.2.0", "1.2.3-0", "1.2.3-alpha-1", "1.2.3+001", "1.2.3-x.7.z.92+exp.sha.5114f85",
                           "18446744073709551615.0.0"}) {
    auto v = parse_semantic_version(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_EQ(v->to_string(), text);
  }
}

// Each row: lower, higher.
TEST(SemanticVersion, OrdersLikeSemverThenBuildMetadata) {
  // Numeric ids compare by value (beta.2 before beta.11) and before alphanumeric ones, more ids
  // win over a shared prefix, and a pre-release precedes its release; build metadata then orders
  // equal versions, none first and 9 before 10, and never outweighs a pre-release.
  const std::pair<const char*, const char*> rows[] = {
      {"0.1.9", "0.2.0"},
      {"0.2.0", "0.2.1"},
      {"0.2.0", "0.3.0"},
      {"0.9.0", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.1", "1.0.0"},
      {"0.2.0-rc.1", "0.2.0"},
      {"0.2.0", "0.2.0+1"},
      {"0.2.0+1", "0.2.0+2"},
      {"0.2.0+2", "0.2.0+10"},
      {"0.2.0+9", "0.2.0+a"},
      {"0.2.0+a", "0.2.0+a.1"},
      {"0.2.0-rc.1+9", "0.2.0"},
  };
  for (auto [low, high] : rows) {
    auto a = parse_semantic_version(low), b = parse_semantic_version(high);
    ASSERT_TRUE(a && b) << low << " " << high;
    // Both directions are checked so that each pair also shows the order is antisymmetric.
    EXPECT_TRUE(compare_versions(*a, *b) < 0) << low << " < " << high;
    EXPECT_TRUE(compare_versions(*b, *a) > 0) << high << " > " << low;
  }
}

TEST(SemanticVersion, EqualVersionsCompareEqual) {
  for (const char* text : {"0.2.0", "1.0.0-rc.1", "0.2.0+7"}) {
    auto a = parse_semantic_version(text), b = parse_semantic_version(text);
    // Two separate parses of one text must compare 0, build metadata included.
    EXPECT_TRUE(compare_versions(*a, *b) == 0) << text;
  }
}

}  // namespace
