// Semantic Versioning 2.0.0: parsing, the normal text form, and an order that also
// ranks build metadata (a version without it is lower than the same with it).
#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // dot-separated identifiers, empty when none
  std::string build_metadata;  // dot-separated identifiers, empty when none

  std::string to_string() const;
  bool operator==(const SemanticVersion&) const = default;
};

std::expected<SemanticVersion, TextError> parse_semantic_version(std::string_view text);

// Major, minor, patch as numbers; then pre-release (none is greater; identifiers left
// to right, numeric as numbers below alphanumeric as ASCII, longer list greater);
// then build metadata by the same identifier rules, none being lower.
std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace support
