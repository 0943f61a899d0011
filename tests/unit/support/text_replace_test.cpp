#include "support/text_replace.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextReplace, ReplacesEveryOccurrenceOnce) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {"a{{x}}b{{x}}", "{{x}}", "1", "a1b1"},
      {"aaa", "a", "aa", "aaaaaa"},  // what is brought in is not searched again
      {"aaaa", "aa", "b", "bb"},     // left to right, no overlaps
      {"a\"b", "\"", "\"\"\"\"", "a\"\"\"\"b"},
      {"none here", "x", "y", "none here"},
      {"", "x", "y", ""},
      {"keep", "", "y", "keep"},
  };
  for (const auto& c : cases) EXPECT_EQ(support::replace_all(c.text, c.from, c.to), c.expected) << c.text;
}

}  // namespace
