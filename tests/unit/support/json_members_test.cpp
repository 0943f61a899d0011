#include "support/json_members.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JsonMembers, BodiesThatAreNotJsonAreRefusedByTheParser) {
  for (const char* body :
       {"", "not json", R"({"version": "0.3.0",})", R"({"version": "0.3.0"} x)", "{\"a\": \"\xff\"}", R"([1, 2)"}) {
    auto document = support::parse_json_marking_duplicates(body);
    EXPECT_FALSE(document.has_value()) << body;
    if (!document) {
      EXPECT_FALSE(document.error().starts_with("[json.exception")) << document.error();
    }
  }
}

TEST(JsonMembers, RepeatedMembersAreMarkedWhereTheyAppear) {
  auto document = support::parse_json_marking_duplicates(R"({"a": {"b": 1, "b": {"c": [1, {"d": 2}]}}, "e": [3]})");
  ASSERT_TRUE(document.has_value());
  EXPECT_TRUE(support::is_duplicate_marker((*document)["a"]["b"]));
  EXPECT_EQ((*document)["e"], nlohmann::json::array({3}));
  EXPECT_EQ(support::find_member((*document)["a"], {"b"}).error(), "duplicate field `b`");
}

}  // namespace
