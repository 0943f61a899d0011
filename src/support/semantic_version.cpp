/*
 * Parses, prints and orders semantic versions. parse_semantic_version takes build metadata from
 * the first "+" and then pre-release from the first "-" of what remains, checking each with
 * check_identifiers. It then reads major.minor.patch with parse_number. compare_versions compares
 * the three numbers and then the two identifier lists through compare_identifier_lists, which
 * splits on dots and ranks each pair of identifiers with compare_identifier.
 */
#include "support/semantic_version.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace support {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty, non-digit and leading-zero text is rejected before from_chars, so "0" passes but "01"
// fails. After that, from_chars fails only on values past 2^64 - 1, such as
// "18446744073709551616".
std::expected<std::uint64_t, TextError> parse_number(std::string_view s, std::string_view what) {
  if (s.empty()) return std::unexpected(TextError{std::string("empty ") + std::string(what) + " number"});
  if (!is_digits(s)) return std::unexpected(TextError{"invalid character in " + std::string(what) + " number"});
  if (s.size() > 1 && s[0] == '0')
    return std::unexpected(TextError{"leading zero in " + std::string(what) + " number"});
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size())
    return std::unexpected(TextError{"value of " + std::string(what) + " number out of range"});
  return value;
}

// Walks the dot-separated segments and fails on any empty one. This also catches a leading,
// trailing or doubled dot, and an empty list such as the one in "1.0.0-".
std::expected<void, TextError> check_identifiers(std::string_view list, bool numeric_without_zeros,
                                                 std::string_view what) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = list.find('.', start);
    std::string_view id = list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return std::unexpected(TextError{"empty identifier segment in " + std::string(what)});
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return std::unexpected(TextError{"unexpected character in " + std::string(what)});
    // Only pre-release passes true, so a numeric "01" fails there but is kept in build metadata;
    // an alphanumeric "0a" passes in both.
    if (numeric_without_zeros && is_digits(id) && id.size() > 1 && id[0] == '0')
      return std::unexpected(TextError{"invalid leading zero in " + std::string(what) + " identifier"});
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

std::vector<std::string_view> split_identifiers(std::string_view list) {
  std::vector<std::string_view> parts;
  // An empty list gives no parts, so two empty lists compare equal.
  if (list.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = list.find('.', start);
    parts.push_back(list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Numeric identifiers compare as numbers (by length first: no leading zeros in
// pre-release; build metadata may have them, so strip before comparing), below
// alphanumeric ones, which compare as ASCII.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // For example, "007" becomes "7" and "000" becomes "0". After stripping, equal lengths make
    // digit-by-digit order the numeric order, with no overflow however long the run.
    auto strip = [](std::string_view s) {
      std::size_t i = s.find_first_not_of('0');
      return i == std::string_view::npos ? std::string_view("0") : s.substr(i);
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below any alphanumeric one, so "9" < "alpha". Two alphanumeric ones
  // compare bytewise, so "Beta" < "alpha".
  if (a_num) return std::strong_ordering::less;
  if (b_num) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b) {
  auto xs = split_identifiers(a), ys = split_identifiers(b);
  for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i)
    if (auto c = compare_identifier(xs[i], ys[i]); c != 0) return c;
  // When one list is a prefix of the other, the longer one ranks higher: "alpha" < "alpha.1".
  return xs.size() <=> ys.size();
}

}  // namespace

// Numbers are printed without padding, and the "-" and "+" parts are added only when non-empty, so
// parsing the result of a parsed version gives back the same fields.
std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

std::expected<SemanticVersion, TextError> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  // The "+" is found first because build metadata may itself contain "-", as in "1.0.0+build-5".
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build_metadata = std::string(rest.substr(plus + 1));
    if (auto ok = check_identifiers(version.build_metadata, false, "build metadata"); !ok)
      return std::unexpected(ok.error());
    rest = rest.substr(0, plus);
  }
  // The first "-" left ends the numbers, and any later ones belong to the pre-release:
  // "1.0.0-rc-1" has pre-release "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(rest.substr(dash + 1));
    if (auto ok = check_identifiers(version.pre_release, true, "pre-release"); !ok) return std::unexpected(ok.error());
    rest = rest.substr(0, dash);
  }
  std::size_t first = rest.find('.');
  std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      rest.find('.', second + 1) != std::string_view::npos) {
    if (text.empty()) return std::unexpected(TextError{"empty string, expected a semantic version"});
    return std::unexpected(TextError{"expected major.minor.patch, found \"" + std::string(text) + "\""});
  }
  auto major = parse_number(rest.substr(0, first), "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(rest.substr(first + 1, second - first - 1), "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(rest.substr(second + 1), "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version with a pre-release is lower: "1.0.0-rc.1" < "1.0.0".
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifier_lists(a.pre_release, b.pre_release); c != 0) return c;
  // Here the rule flips and missing build metadata ranks lower: "1.0.0" < "1.0.0+b".
  if (a.build_metadata.empty() != b.build_metadata.empty())
    return a.build_metadata.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifier_lists(a.build_metadata, b.build_metadata);
}

}  // namespace support
