/*
 * Parses an RFC 3339 timestamp into a DateTime. A Reader cursor steps through fixed-width digit
 * groups and separators, and its error messages carry the position reached. Each field is
 * range-checked as soon as it is read, and the day's upper limit depends on the year and month
 * read before it. A second of 60 is accepted at first and checked at the end, once the offset is
 * known, against the UTC moment it names.
 */
#include "support/rfc3339.hpp"

namespace support {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, while 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be 1–12, because it indexes days directly.
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A number that fails part-way leaves position past the digits it did consume; the caller then
  // gives up anyway.
  bool at_end() const { return position_ == text_.size(); }
  std::size_t position() const { return position_; }

  // Exactly `digits` ASCII digits as a number, none when they are not there.
  std::expected<int, TextError> number(int digits, std::string_view field) {
    // Leading zeros are allowed: "09" gives 9. For "20x4" with four digits, the error names
    // position 2.
    int value = 0;
    for (int i = 0; i < digits; ++i) {
      if (position_ >= text_.size() || text_[position_] < '0' || text_[position_] > '9')
        return std::unexpected(TextError{"expected " + std::to_string(digits) + " digits for the " +
                                         std::string(field) + " at position " + std::to_string(position_)});
      value = value * 10 + (text_[position_++] - '0');
    }
    return value;
  }

  std::expected<void, TextError> literal(std::string_view accepted, std::string_view what) {
    // accepted is a set of characters, so "Tt" takes either case of the separator.
    if (position_ < text_.size() && accepted.find(text_[position_]) != std::string_view::npos) {
      ++position_;
      return {};
    }
    return std::unexpected(TextError{"expected " + std::string(what) + " at position " + std::to_string(position_)});
  }

  bool next_is(char c) const { return position_ < text_.size() && text_[position_] == c; }
  bool next_is_digit() const { return position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9'; }
  // Unchecked; callers test next_is or next_is_digit first.
  char take() { return text_[position_++]; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

std::expected<void, TextError> in_range(int value, int low, int high, std::string_view field) {
  // Both bounds are inclusive.
  if (value < low || value > high)
    return std::unexpected(TextError{"the " + std::string(field) + " " + std::to_string(value) + " is out of range"});
  return {};
}

// Whether local `time` with its offset is 23:59 UTC on the last day of a month.
bool is_leap_second_moment(const DateTime& time) {
  // Subtracting the offset turns local time into UTC minutes of the day, and the date is shifted
  // by a day when that leaves 0–1439. Example: 2016-12-31T18:59:60-05:00 gives 1139 + 300 = 1439,
  // which is 23:59 on the 31st, the last day.
  int minutes = time.hour * 60 + time.minute - time.offset_minutes;
  int year = time.year, month = time.month, day = time.day;
  // With a positive offset early in the morning the UTC moment falls on the previous day. For
  // 2017-01-01T08:59:60+09:00, 539 − 540 = −1 becomes 1439 on 2016-12-31.
  if (minutes < 0) {
    minutes += 24 * 60;
    if (--day == 0) {
      if (--month == 0) {
        month = 12;
        --year;
      }
      day = days_in_month(year, month);
    }
  } else if (minutes >= 24 * 60) {
    minutes -= 24 * 60;
    if (++day > days_in_month(year, month)) {
      day = 1;
      if (++month == 13) {
        month = 1;
        ++year;
      }
    }
  }
  // The year check rejects a shift back before year 0, as from 0000-01-01 with a positive offset.
  return minutes == 23 * 60 + 59 && year >= 0 && day == days_in_month(year, month);
}

}  // namespace

std::expected<DateTime, TextError> parse_rfc3339(std::string_view text) {
  Reader reader(text);
  DateTime time;
  // The value is stored even when out of range; only the returned error tells the caller.
  auto field = [&](int& into, int digits, std::string_view name, int low, int high) -> std::expected<void, TextError> {
    auto value = reader.number(digits, name);
    if (!value) return std::unexpected(value.error());
    into = *value;
    return in_range(into, low, high, name);
  };

  if (auto ok = field(time.year, 4, "year", 0, 9999); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.literal("-", "\"-\" after the year"); !ok) return std::unexpected(ok.error());
  if (auto ok = field(time.month, 2, "month", 1, 12); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.literal("-", "\"-\" after the month"); !ok) return std::unexpected(ok.error());
  // 2023-02-29 fails as "the day 29 is out of range", while 2024-02-29 passes.
  if (auto ok = field(time.day, 2, "day", 1, days_in_month(time.year, time.month)); !ok)
    return std::unexpected(ok.error());
  if (auto ok = reader.literal("Tt", "\"T\" between date and time"); !ok) return std::unexpected(ok.error());
  if (auto ok = field(time.hour, 2, "hour", 0, 23); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.literal(":", "\":\" after the hour"); !ok) return std::unexpected(ok.error());
  if (auto ok = field(time.minute, 2, "minute", 0, 59); !ok) return std::unexpected(ok.error());
  if (auto ok = reader.literal(":", "\":\" after the minute"); !ok) return std::unexpected(ok.error());
  // 60 is let through here; the check after the offset decides whether it stands.
  if (auto ok = field(time.second, 2, "second", 0, 60); !ok) return std::unexpected(ok.error());

  if (reader.next_is('.')) {
    reader.take();
    if (!reader.next_is_digit())
      return std::unexpected(
          TextError{"expected a digit after \".\" at position " + std::to_string(reader.position())});
    // The first fractional digit is worth 100,000,000 ns, so ".5" adds 500,000,000. After nine
    // digits scale reaches 0, so further digits are read but add nothing.
    std::uint32_t scale = 100'000'000;
    while (reader.next_is_digit()) {
      time.nanosecond += static_cast<std::uint32_t>(reader.take() - '0') * scale;
      scale /= 10;
    }
  }

  if (reader.next_is('Z') || reader.next_is('z')) {
    reader.take();
  } else if (reader.next_is('+') || reader.next_is('-')) {
    int sign = reader.take() == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (auto ok = field(hours, 2, "offset hour", 0, 23); !ok) return std::unexpected(ok.error());
    if (auto ok = reader.literal(":", "\":\" in the offset"); !ok) return std::unexpected(ok.error());
    if (auto ok = field(minutes, 2, "offset minute", 0, 59); !ok) return std::unexpected(ok.error());
    // "-05:30" gives −330: local time minus UTC, in minutes.
    time.offset_minutes = sign * (hours * 60 + minutes);
  } else {
    return std::unexpected(
        TextError{"expected \"Z\" or a UTC offset at position " + std::to_string(reader.position())});
  }
  // Anything after the offset, even whitespace, is rejected.
  if (!reader.at_end())
    return std::unexpected(
        TextError{"unexpected text after the date and time at position " + std::to_string(reader.position())});
  if (time.second == 60 && !is_leap_second_moment(time))
    return std::unexpected(TextError{"a leap second can only fall at 23:59:60 UTC on the last day of a month"});
  return time;
}

}  // namespace support
