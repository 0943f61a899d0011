#include "support/domain_to_ascii.hpp"

#include <unicode/uidna.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <cstdint>

namespace support {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Unicode 16 changed the IDNA status of these code points, which ICU releases before
// 76 still disallow: they are mapped to their case folding (or, for five CJK
// compatibility ideographs, to their corrected decomposition) or ignored. Applying
// them first gives the same result as the newer table for these code points.
struct NewerIdnaMapping {
  char32_t first;
  char32_t last;
  char32_t target_of_first;  // consecutive targets; 0 means the code points are ignored
};
constexpr NewerIdnaMapping newer_idna_mappings[] = {
    {0x04C0, 0x04C0, 0x04CF},   {0x10A0, 0x10C5, 0x2D00},   {0x115F, 0x1160, 0},         {0x17B4, 0x17B5, 0},
    {0x180E, 0x180E, 0},        {0x1E9E, 0x1E9E, 0x00DF},   {0x206A, 0x206F, 0},         {0x2132, 0x2132, 0x214E},
    {0x2183, 0x2183, 0x2184},   {0x3164, 0x3164, 0},        {0xFFA0, 0xFFA0, 0},         {0x1D173, 0x1D17A, 0},
    {0x2F868, 0x2F868, 0x36FC}, {0x2F874, 0x2F874, 0x5F53}, {0x2F91F, 0x2F91F, 0x243AB}, {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
};

std::string with_newer_idna_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
  const auto length = static_cast<std::int32_t>(domain.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const NewerIdnaMapping* mapping = nullptr;
    for (const auto& candidate : newer_idna_mappings) {
      if (static_cast<char32_t>(c) >= candidate.first && static_cast<char32_t>(c) <= candidate.last)
        mapping = &candidate;
    }
    if (mapping == nullptr) {
      out.append(domain.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else if (mapping->target_of_first != 0) {
      std::uint8_t encoded[U8_MAX_LENGTH];
      std::int32_t encoded_length = 0;
      U8_APPEND_UNSAFE(encoded, encoded_length,
                       static_cast<UChar32>(mapping->target_of_first + (static_cast<char32_t>(c) - mapping->first)));
      out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(encoded_length));
    }
  }
  return out;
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

std::expected<void, TextError> domain_to_ascii(std::string_view domain, std::string& result) {
  if (is_ascii(domain)) {
    // An ASCII domain is only lower-cased: its labels are not checked, not even those
    // in Punycode form.
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
#if U_ICU_VERSION_MAJOR_NUM < 76
    const std::string adjusted = with_newer_idna_mappings(domain);
    domain = adjusted;
#endif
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
      const std::int32_t length =
          uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()), result.data(),
                                 static_cast<std::int32_t>(result.size()), &info, &status);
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
  return {};
}

}  // namespace support
