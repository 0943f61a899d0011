/*
 * Finds the version a package was signed for inside the signature's trusted comment and compares
 * it with the version the update endpoint announced. check_signed_version gets the text from
 * signed_version and judges it with same_version, which compares parsed semantic versions when
 * both sides parse and raw text otherwise.
 */
#include "components/updater/verify/signed_version.hpp"

#include <string>

#include "support/semantic_version.hpp"

namespace components {
namespace {

constexpr std::string_view version_prefix = "version:";

// Strips every leading 'v', not just one: "vv1.2" becomes "1.2", and text made only of 'v's
// becomes empty.
std::string_view without_leading_v(std::string_view text) {
  const auto first = text.find_first_not_of('v');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

bool same_version(std::string_view signed_text, std::string_view announced) {
  const auto signed_parsed = support::parse_semantic_version(without_leading_v(signed_text));
  const auto announced_parsed = support::parse_semantic_version(without_leading_v(announced));
  if (signed_parsed && announced_parsed) return *signed_parsed == *announced_parsed;
  // When either side fails to parse, the original texts are compared, leading 'v's included, so
  // "v1.x" matches only "v1.x".
  return signed_text == announced;
}

}  // namespace

std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  std::size_t start = 0;
  while (true) {
    const auto end = trusted_comment.find('\t', start);
    // At the last part, end is npos and substr takes the rest. For "a\tversion:1.2", the first
    // part is "a", start moves to 2, and the second part yields "1.2".
    const auto part = trusted_comment.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.starts_with(version_prefix)) return part.substr(version_prefix.size());
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::expected<void, UpdateError> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version, bool version_required) {
  const auto signed_text = signed_version(trusted_comment);
  if (!signed_text) {
    // An empty value after "version:" still counts as a named version and goes on to the
    // comparison.
    if (!version_required) return {};
    return std::unexpected(UpdateError{
        "The update signature does not name the version it was signed for, but the updater settings require one."});
  }
  if (same_version(*signed_text, announced_version)) return {};
  return std::unexpected(
      UpdateError{"The update was signed for version " + std::string(*signed_text) +
                  " but the update endpoint announced version " + std::string(announced_version) +
                  ". The endpoint response may have been tampered with to force installing a different release."});
}

}  // namespace components
