// RFC 3339 date-time texts ("1985-04-12T23:20:50.52Z", "1996-12-19T16:39:57-08:00"),
// read strictly: the full grammar with its field ranges, real calendar days, and a
// leap second only where one can fall (23:59:60 UTC on a month's last day).
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

struct DateTime {
  int year = 0;  // 0 to 9999
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;                // 60 for a leap second
  std::uint32_t nanosecond = 0;  // the fraction, truncated to nanoseconds
  int offset_minutes = 0;        // local time minus UTC; "Z" is 0

  bool operator==(const DateTime&) const = default;
};

std::expected<DateTime, TextError> parse_rfc3339(std::string_view text);

}  // namespace support
