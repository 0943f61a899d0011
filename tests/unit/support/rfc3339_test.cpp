#include "support/rfc3339.hpp"

#include <gtest/gtest.h>

namespace {

using support::DateTime;
using support::parse_rfc3339;

struct ValidCase {
  const char* text;
  DateTime expected;
};

TEST(Rfc3339, ReadsValidTexts) {
  const ValidCase cases[] = {
      {"1985-04-12T23:20:50.52Z", {1985, 4, 12, 23, 20, 50, 520'000'000, 0}},
      {"1996-12-19T16:39:57-08:00", {1996, 12, 19, 16, 39, 57, 0, -480}},
      {"1937-01-01T12:00:27.87+00:20", {1937, 1, 1, 12, 0, 27, 870'000'000, 20}},
      {"2020-06-07t08:09:10z", {2020, 6, 7, 8, 9, 10, 0, 0}},
      {"2024-02-29T00:00:00Z", {2024, 2, 29, 0, 0, 0, 0, 0}},
      {"2000-02-29T00:00:00+23:59", {2000, 2, 29, 0, 0, 0, 0, 23 * 60 + 59}},
      {"0000-01-01T00:00:00Z", {0, 1, 1, 0, 0, 0, 0, 0}},
      {"9999-12-31T23:59:59.123456789123Z", {9999, 12, 31, 23, 59, 59, 123'456'789, 0}},
      // Leap seconds: 23:59:60 UTC on a month's last day, also when written in local time.
      {"1990-12-31T23:59:60Z", {1990, 12, 31, 23, 59, 60, 0, 0}},
      {"1990-12-31T15:59:60-08:00", {1990, 12, 31, 15, 59, 60, 0, -480}},
      {"2017-01-01T00:59:60+01:00", {2017, 1, 1, 0, 59, 60, 0, 60}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error().display_text();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(Rfc3339, RefusesInvalidTexts) {
  const char* cases[] = {
      "",
      "2020-06-07",                 // date only
      "2020-06-07T08:09:10",        // no offset
      "2020-06-07 08:09:10Z",       // space separator
      "2020-6-07T08:09:10Z",        // one-digit month
      "20200-06-07T08:09:10Z",      // five-digit year
      "2020-13-07T08:09:10Z",       // month 13
      "2020-00-07T08:09:10Z",       // month 0
      "2021-02-29T08:09:10Z",       // not a leap year
      "1900-02-29T08:09:10Z",       // century, not a leap year
      "2020-04-31T08:09:10Z",       // April has 30 days
      "2020-06-00T08:09:10Z",       // day 0
      "2020-06-07T24:00:00Z",       // hour 24
      "2020-06-07T08:60:00Z",       // minute 60
      "2020-06-07T08:09:61Z",       // second 61
      "2020-06-07T08:09:60Z",       // leap second at the wrong moment
      "2020-06-30T23:59:60+01:00",  // 22:59 UTC
      "2020-06-07T08:09:10.Z",      // empty fraction
      "2020-06-07T08:09:10+0100",   // offset without colon
      "2020-06-07T08:09:10+24:00",  // offset hour 24
      "2020-06-07T08:09:10+01:60",  // offset minute 60
      "2020-06-07T08:09:10Z ",      // trailing text
      " 2020-06-07T08:09:10Z",      // leading text
      "2020-06-07T08:09:10,5Z",     // comma fraction
      "2020-06-07T08:09Z",          // no seconds
      "２０２０-06-07T08:09:10Z",   // non-ASCII digits
  };
  for (const char* text : cases) {
    auto parsed = parse_rfc3339(text);
    EXPECT_FALSE(parsed.has_value()) << '"' << text << '"';
    if (!parsed) {
      EXPECT_FALSE(parsed.error().display_text().empty());
    }
  }
}

TEST(Rfc3339, MessageSaysWhatWentWrong) {
  auto parsed = parse_rfc3339("2020-13-07T08:09:10Z");
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().display_text(), "the month 13 is out of range");
}

}  // namespace
