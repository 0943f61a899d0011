// Reads arbitrary bytes as minisign key and signature texts. The parsers must never
// crash; what they accept must hold together; and when the input is a key text and a
// signature text separated by a zero byte, verification over a fixed package must
// not crash either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/updater/verify/minisign.hpp"
#include "components/updater/verify/signed_version.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view package = "MZ a package";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)components::parse_minisign_public_key(input);
  if (const auto signature = components::parse_minisign_signature(input)) {
    require(signature->trusted_comment.find('\n') == std::string::npos);
    (void)components::check_signed_version(signature->trusted_comment, "0.3.0", false);
  }

  const auto split = input.find('\0');
  if (split == std::string_view::npos) return 0;
  const auto key = components::parse_minisign_public_key(input.substr(0, split));
  const auto signature = components::parse_minisign_signature(input.substr(split + 1));
  if (key && signature) {
    const auto bytes = std::span(reinterpret_cast<const unsigned char*>(package.data()), package.size());
    const auto verified = components::verify_minisign_signature(*key, *signature, bytes);
    require(verified || !verified.error().display_text().empty());
  }
  return 0;
}
