/*
 * Parses minisign public keys and signatures that arrive as base64 of the whole minisign file, and
 * checks a package against them. Both parsers decode the outer base64, split the file into lines,
 * and decode the second line as base64 of a fixed size. A signature also needs the third line to
 * be the trusted comment and the fourth to be its global signature. verify_minisign_signature
 * checks that the key ids match, then the Ed25519 signature over the package or its BLAKE2b
 * digest, then the global signature; both signatures must pass.
 */
#include "components/updater/verify/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "components/updater/verify/base64_text.hpp"
#include "support/utf8_repair.hpp"

namespace components {
namespace {

constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported_algorithm = "This signature algorithm is not supported by this implementation";
constexpr std::string_view different_key = "The signature was created with a different key than the one provided";
constexpr std::string_view verification_failed = "The signature verification failed";
constexpr std::string_view trusted_comment_start = "trusted comment: ";

// A 2-byte algorithm, an 8-byte key id, then the 32-byte Ed25519 key, matching the copies from
// offsets 2 and 10.
constexpr std::size_t key_line_size = 2 + 8 + 32;
// The same layout with a 64-byte signature after the key id.
constexpr std::size_t signature_line_size = 2 + 8 + 64;
constexpr std::size_t global_signature_size = 64;

UpdateError error(std::string_view text) { return UpdateError{std::string(text)}; }

void require_sodium() {
  if (sodium_init() < 0) std::abort();  // no usable random or CPU features: nothing can be verified
}

// The minisign file inside the outer base64, as its lines (line feeds split them; a
// carriage return before a line feed is not part of the line).
std::expected<std::vector<std::string>, UpdateError> decode_minisign_file(std::string_view base64_text) {
  auto bytes = decode_base64(base64_text);
  if (!bytes) return std::unexpected(UpdateError{bytes.error()});
  // The bytes are taken as text unchanged; text that is not valid UTF-8 is refused with a message
  // quoting the outer base64.
  const std::string text(bytes->begin(), bytes->end());
  if (!support::is_well_formed_utf8(text))
    return std::unexpected(
        UpdateError{"the minisign data \"" + std::string(base64_text) +
                    "\" does not decode to UTF-8 text: it must be the content of the signature file made by the "
                    "packaging tool, as a text"});
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\r\nb\n" gives "a" and "b". No empty line follows a final line feed, but a '\r' at the very
  // end of the text, with no line feed after it, stays in the line.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// A base64 line of the minisign file that must decode to exactly `size` bytes.
std::expected<std::vector<unsigned char>, UpdateError> decode_line(const std::vector<std::string>& lines,
                                                                   std::size_t index, std::size_t size) {
  // A file that is too short, bad base64 in the line and a line of the wrong size all give the
  // same invalid-encoding error.
  if (index >= lines.size()) return std::unexpected(error(invalid_encoding));
  auto bytes = decode_base64(lines[index]);
  if (!bytes || bytes->size() != size) return std::unexpected(error(invalid_encoding));
  return std::move(*bytes);
}

// "E" then "d" or "D"; the second letter says what the signature covers.
std::optional<SignedBytes> read_algorithm(const std::vector<unsigned char>& line) {
  // The line always holds at least two bytes, because decode_line checked its size first.
  if (line[0] != 'E') return std::nullopt;
  if (line[1] == 'd') return SignedBytes::package;
  if (line[1] == 'D') return SignedBytes::package_digest;
  return std::nullopt;
}

template <std::size_t N>
void copy_into(std::array<unsigned char, N>& target, const std::vector<unsigned char>& source, std::size_t offset) {
  std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

bool ed25519_verify(const std::array<unsigned char, 64>& signature, std::span<const unsigned char> message,
                    const std::array<unsigned char, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) == 0;
}

}  // namespace

std::expected<MinisignPublicKey, UpdateError> parse_minisign_public_key(std::string_view base64_text) {
  const auto lines = decode_minisign_file(base64_text);
  if (!lines) return std::unexpected(lines.error());
  const auto line = decode_line(*lines, 1, key_line_size);
  if (!line) return std::unexpected(line.error());
  if (!read_algorithm(*line)) return std::unexpected(error(unsupported_algorithm));
  MinisignPublicKey key;
  copy_into(key.key_id, *line, 2);
  copy_into(key.ed25519_key, *line, 10);
  return key;
}

std::expected<MinisignSignature, UpdateError> parse_minisign_signature(std::string_view base64_text) {
  const auto lines = decode_minisign_file(base64_text);
  if (!lines) return std::unexpected(lines.error());
  const auto line = decode_line(*lines, 1, signature_line_size);
  if (!line) return std::unexpected(line.error());
  const auto algorithm = read_algorithm(*line);
  if (!algorithm) return std::unexpected(error(unsupported_algorithm));
  // The trusted comment is kept as raw text after its prefix; any '\r' before a line feed was
  // already removed by the line split.
  if (lines->size() < 3 || !(*lines)[2].starts_with(trusted_comment_start))
    return std::unexpected(error(invalid_encoding));
  const auto global = decode_line(*lines, 3, global_signature_size);
  if (!global) return std::unexpected(global.error());

  MinisignSignature signature;
  signature.signed_bytes = *algorithm;
  copy_into(signature.key_id, *line, 2);
  copy_into(signature.signature, *line, 10);
  signature.trusted_comment = (*lines)[2].substr(trusted_comment_start.size());
  copy_into(signature.global_signature, *global, 0);
  return signature;
}

std::expected<void, UpdateError> verify_minisign_signature(const MinisignPublicKey& key,
                                                           const MinisignSignature& signature,
                                                           std::span<const unsigned char> package) {
  require_sodium();
  // The key-id check comes before any cryptography, so a wrong key is reported apart from a bad
  // signature.
  if (signature.key_id != key.key_id) return std::unexpected(error(different_key));

  bool package_signed = false;
  if (signature.signed_bytes == SignedBytes::package) {
    package_signed = ed25519_verify(signature.signature, package, key.ed25519_key);
  } else {
    // The digest uses the largest generichash length, 64 bytes, with no key.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
    package_signed = ed25519_verify(signature.signature, digest, key.ed25519_key);
  }
  if (!package_signed) return std::unexpected(error(verification_failed));

  // The global signature covers the 64 signature bytes followed by the trusted comment, so a
  // changed comment fails here even when the package check passed.
  std::vector<unsigned char> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(signature.global_signature, global_message, key.ed25519_key))
    return std::unexpected(error(verification_failed));
  return {};
}

}  // namespace components
