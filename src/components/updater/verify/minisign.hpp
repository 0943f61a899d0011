// Minisign public keys and signatures as the update packages are signed with them:
// both texts arrive as standard base64 (RFC 4648) of the minisign file's content.
#pragma once
#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "components/updater/available_update.hpp"

namespace components {

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<unsigned char, 32> ed25519_key{};
};

// "Ed" signs the package bytes themselves, "ED" their BLAKE2b-512 digest.
enum class SignedBytes { package, package_digest };

struct MinisignSignature {
  SignedBytes signed_bytes = SignedBytes::package_digest;
  MinisignKeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // after "trusted comment: ", as signed
  std::array<unsigned char, 64> global_signature{};
};

// Line 2 of the key file: algorithm, key identifier, Ed25519 key. Further lines are
// not read.
std::expected<MinisignPublicKey, UpdateError> parse_minisign_public_key(std::string_view base64_text);

// Lines 2 to 4 of the signature file: signature, trusted comment, global signature.
std::expected<MinisignSignature, UpdateError> parse_minisign_signature(std::string_view base64_text);

// The key identifiers must match, the signature must cover `package` and the global
// signature must cover the signature bytes followed by the trusted comment.
std::expected<void, UpdateError> verify_minisign_signature(const MinisignPublicKey& key,
                                                           const MinisignSignature& signature,
                                                           std::span<const unsigned char> package);

}  // namespace components
