/*
 * Checks the JSON readers. Text that is not JSON is refused by parse_json_marking_duplicates,
 * including trailing text and invalid UTF-8. A NUL byte anywhere is refused by both
 * parse_json_marking_duplicates and parse_json_object_entries. Repeated members are replaced where
 * they stand by a marker that find_member reports as a duplicate.
 */
#include "support/json_members.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonMembers, BodiesThatAreNotJsonAreRefusedByTheParser) {
  for (const char* body :
       {"", "not json", R"({"version": "0.3.0",})", R"({"version": "0.3.0"} x)", "{\"a\": \"\xff\"}", R"([1, 2)"}) {
    auto document = support::parse_json_marking_duplicates(body);
    EXPECT_FALSE(document.has_value()) << body;
    if (!document) {
      // The error text must not be the library's own exception message, which starts with this
      // prefix.
      EXPECT_FALSE(document.error().display_text().starts_with("[json.exception")) << document.error().display_text();
    }
  }
}

TEST(JsonMembers, ANulByteAnywhereMakesTheTextInvalidForBothReaders) {
  using namespace std::string_literals;
  for (const std::string& text :
       {R"({"a": 1})"s + "\0"s + "garbage", R"({"a": 1})"s + "\0"s, R"({"a": 1} )"s + "\0"s + " ",
        R"({"a": )"s + "\0"s + "1}", R"({"a": "x)"s + "\0"s + R"("})"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    auto document = support::parse_json_marking_duplicates(text);
    EXPECT_FALSE(document.has_value());
    auto entries = support::parse_json_object_entries(text);
    EXPECT_FALSE(entries.has_value());
  }
  // The same document without its NUL byte is read by both.
  EXPECT_TRUE(support::parse_json_marking_duplicates(R"({"a": 1} )"));
  EXPECT_TRUE(support::parse_json_object_entries(R"({"a": 1} )"));
}

TEST(JsonMembers, RepeatedMembersAreMarkedWhereTheyAppear) {
  auto document = support::parse_json_marking_duplicates(R"({"a": {"b": 1, "b": {"c": [1, {"d": 2}]}}, "e": [3]})");
  ASSERT_TRUE(document.has_value());
  // Only the repeated "b" inside "a" is marked; "e" keeps its value.
  EXPECT_TRUE(support::is_duplicate_marker((*document)["a"]["b"]));
  EXPECT_EQ((*document)["e"], nlohmann::json::array({3}));
  EXPECT_EQ(support::find_member((*document)["a"], {"b"}).error().display_text(), "duplicate field `b`");
}

}  // namespace
