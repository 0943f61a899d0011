#include "support/domain_to_ascii.hpp"

#include <unicode/uidna.h>

namespace support {
namespace {

bool is_plain_ascii_label_text(std::string_view domain) {
  // ASCII without any "xn--" label maps to its lower-case form and passes every check
  // that applies here, so it needs no trip through the library.
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return false;
    const bool label_start = i == 0 || domain[i - 1] == '.';
    if (label_start && i + 3 < domain.size() && (domain[i] | 0x20) == 'x' && (domain[i + 1] | 0x20) == 'n' &&
        domain[i + 2] == '-' && domain[i + 3] == '-') {
      return false;
    }
  }
  return true;
}

const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna =
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

}  // namespace

std::expected<std::string, const char*> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_plain_ascii_label_text(domain)) {
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
    const UIDNA* idna = uts46();
    if (idna == nullptr || domain.size() > 0x7fffffff / 4) return std::unexpected("invalid domain");
    // The hyphen checks and the DNS length limits are not part of the URL Standard.
    constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    result.resize(domain.size() * 4 + 64);
    bool converted = false;
    for (int attempt = 0; attempt < 2 && !converted; ++attempt) {
      UErrorCode status = U_ZERO_ERROR;
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                    result.data(), static_cast<int32_t>(result.size()), &info, &status);
      if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(static_cast<std::size_t>(length));
        continue;
      }
      if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) return std::unexpected("invalid domain");
      result.resize(static_cast<std::size_t>(length));
      converted = true;
    }
    if (!converted) return std::unexpected("invalid domain");
  }
  if (result.empty()) return std::unexpected("empty domain");
  return result;
}

}  // namespace support
