// Minisign keys and signatures made by the real minisign tool, and broken by hand.
#include "components/updater/verify/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "update_fixtures.hpp"

namespace {

using components::parse_minisign_public_key;
using components::parse_minisign_signature;
using components::SignedBytes;
using components::verify_minisign_signature;
using namespace updater_testing;

// Display texts of the errors these tests expect; each case below must reproduce one of them
// exactly.
constexpr std::string_view invalid_encoding = "Invalid encoding in minisign data";
constexpr std::string_view unsupported = "This signature algorithm is not supported by this implementation";
constexpr std::string_view failed = "The signature verification failed";

// Content that is signed and verified. Its exact bytes matter only in that tampering flips one of
// them.
const std::string package = "MZ an installer, more or less\n";

// Each test gets a fresh scratch folder and a key made in it. scratch is declared before key
// because members are initialised in declaration order and make_signing_key uses scratch.path().
class MinisignTest : public ::testing::Test {
 protected:
  ScratchFolder scratch;
  SigningKey key = make_signing_key(scratch.path(), "update");

  // Signs with this fixture's key, by default in the prehashed form with a trusted comment that
  // carries a version part.
  std::string sign(std::string_view content, SignatureForm form = SignatureForm::prehashed,
                   std::string_view comment = "timestamp:1\tfile:package.bin\tversion:0.3.0") {
    return sign_package(key, scratch.path(), content, comment, form);
  }

  // Runs the full chain (public key parse, signature parse, verification) and returns the first
  // stage's error text, or nullopt when all three succeed. Tests can thus expect a stage's message
  // without calling each stage themselves.
  std::optional<std::string> verify(std::string_view pubkey, std::string_view signature, std::string_view content) {
    const auto parsed_key = parse_minisign_public_key(pubkey);
    if (!parsed_key) return parsed_key.error().display_text();
    const auto parsed_signature = parse_minisign_signature(signature);
    if (!parsed_signature) return parsed_signature.error().display_text();
    const auto verified = verify_minisign_signature(*parsed_key, *parsed_signature, as_bytes(content));
    if (!verified) return verified.error().display_text();
    return std::nullopt;
  }
};

// The decoded signature file with line `index` (0-based) replaced, encoded again.
std::string with_line(std::string_view base64_file, std::size_t index, std::string_view replacement) {
  // The key and signature texts handed to the parsers are base64 of the whole file, so the line is
  // edited in the decoded text and the result is encoded again.
  std::string text = decode_base64_text(base64_file);
  std::size_t start = 0;
  // Each step moves start past the next newline; for index 2 it lands on the first byte of the
  // third line.
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  const auto end = text.find('\n', start);
  // Only the line's content is replaced and its newline stays. A last line without a newline is
  // replaced up to the end of the text.
  text.replace(start, end == std::string::npos ? std::string::npos : end - start, replacement);
  return encode_base64(text);
}

std::string line_of(std::string_view base64_file, std::size_t index) {
  const std::string text = decode_base64_text(base64_file);
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  // When the line has no newline after it, find gives npos and the subtraction yields a count past
  // the end, so substr returns the rest of the text.
  return text.substr(start, text.find('\n', start) - start);
}

TEST_F(MinisignTest, BothSignatureFormsMadeByMinisignVerify) {
  // The prehashed form signs a digest of the package and the legacy form the package itself;
  // parse_minisign_signature must report which one through signed_bytes.
  for (const auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    const auto signature = sign(package, form);
    const auto parsed = parse_minisign_signature(signature);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().display_text();
    EXPECT_EQ(parsed->signed_bytes,
              form == SignatureForm::prehashed ? SignedBytes::package_digest : SignedBytes::package);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1\tfile:package.bin\tversion:0.3.0");
    EXPECT_EQ(verify(key.pubkey_text(), signature, package), std::nullopt);
  }
}

// Both forms must accept zero-length content.
TEST_F(MinisignTest, EmptyPackageVerifies) {
  EXPECT_EQ(verify(key.pubkey_text(), sign(""), ""), std::nullopt);
  EXPECT_EQ(verify(key.pubkey_text(), sign("", SignatureForm::legacy), ""), std::nullopt);
}

TEST_F(MinisignTest, KeyIdentifierComesFromTheKeyLine) {
  const auto parsed = parse_minisign_public_key(key.pubkey_text());
  ASSERT_TRUE(parsed.has_value());
  // Parsed key_id must equal the key line's bytes that follow its two-byte algorithm tag, compared
  // byte by byte as unsigned chars.
  const std::string key_line = decode_base64_text(line_of(key.pubkey_text(), 1));
  EXPECT_TRUE(std::equal(parsed->key_id.begin(), parsed->key_id.end(), key_line.begin() + 2,
                         [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
}

// A signature whose key identifier differs from the key's is refused with its own message, not the
// generic verification failure.
TEST_F(MinisignTest, SignatureOfAnotherKeyNamesTheKey) {
  const auto other = make_signing_key(scratch.path(), "other");
  const auto signature = sign_package(other, scratch.path(), package, "version:0.3.0");
  EXPECT_EQ(verify(key.pubkey_text(), signature, package),
            "The signature was created with a different key than the one provided");
}

TEST_F(MinisignTest, AnotherKeyWithTheSameIdentifierFailsVerification) {
  const auto other = make_signing_key(scratch.path(), "other");
  // The other key's Ed25519 key under this key's identifier.
  std::string own_line = decode_base64_text(line_of(key.pubkey_text(), 1));
  const std::string other_line = decode_base64_text(line_of(other.pubkey_text(), 1));
  // Bytes 10 to 41 of the key line follow the algorithm tag and the identifier. Replacing them
  // keeps this key's identifier, so the failure must come from the signature check itself.
  own_line.replace(10, 32, other_line.substr(10, 32));
  const auto impostor = with_line(key.pubkey_text(), 1, encode_base64(own_line));
  EXPECT_EQ(verify(impostor, sign(package), package), failed);
}

TEST_F(MinisignTest, FlippedPackageByteFailsInBothForms) {
  for (const auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
    std::string tampered = package;
    // Flipping the lowest bit of one byte is enough to change both the signed digest and the
    // signed message.
    tampered[5] ^= 0x01;
    EXPECT_EQ(verify(key.pubkey_text(), sign(package, form), tampered), failed);
  }
}

TEST_F(MinisignTest, FlippedTrustedCommentFailsTheGlobalSignature) {
  const auto signature = sign(package);
  // Index 2 is the trusted comment line, which the global signature covers; only the version in it
  // changes here.
  const auto tampered = with_line(signature, 2, "trusted comment: timestamp:1\tfile:package.bin\tversion:0.3.1");
  EXPECT_EQ(verify(key.pubkey_text(), tampered, package), failed);
}

TEST_F(MinisignTest, FlippedGlobalSignatureFails) {
  const auto signature = sign(package);
  std::string global = decode_base64_text(line_of(signature, 3));
  // Index 3 is the global signature line; one flipped bit in its decoded bytes must fail the
  // check.
  global[0] ^= 0x40;
  EXPECT_EQ(verify(key.pubkey_text(), with_line(signature, 3, encode_base64(global)), package), failed);
}

TEST_F(MinisignTest, CarriageReturnsBeforeLineFeedsAreNotPartOfTheLines) {
  // Inserts a carriage return before every line feed of the decoded file, giving both the key and
  // the signature Windows line endings.
  const auto crlf = [](std::string_view base64_file) {
    std::string text = decode_base64_text(base64_file);
    std::string converted;
    for (char c : text) {
      if (c == '\n') converted += '\r';
      converted += c;
    }
    return encode_base64(converted);
  };
  const auto signature = sign(package);
  EXPECT_EQ(verify(crlf(key.pubkey_text()), crlf(signature), package), std::nullopt);
}

TEST_F(MinisignTest, MalformedSignatureFilesAreRefused) {
  const auto signature = sign(package);
  // The decoded file and the decoded signature line, from which each malformed case is cut.
  const std::string file = decode_base64_text(signature);
  const std::string signature_line = decode_base64_text(line_of(signature, 1));
  // Replaces the two-byte algorithm tag of the signature line. The tag is matched letter for
  // letter, so changing the case of one letter is enough to be refused.
  const auto with_algorithm = [&](std::string_view algorithm) {
    std::string line = signature_line;
    line.replace(0, 2, algorithm);
    return with_line(signature, 1, encode_base64(line));
  };
  struct Case {
    std::string name;
    std::string signature;
    std::string_view error;
  };
  // Size cases: 73 bytes is one short of the signature line's length and the original plus one
  // byte one over it, and 63 bytes is one short of the global signature. The missing-global case
  // keeps the text up to the newline before the last line, found by searching back from just
  // before the final newline.
  const std::vector<Case> cases{
      {"only a comment line", encode_base64("untrusted comment: x\n"), invalid_encoding},
      {"nothing after the signature line", encode_base64(file.substr(0, file.find('\n', file.find('\n') + 1))),
       invalid_encoding},
      {"signature line not base64", with_line(signature, 1, "not base64!"), invalid_encoding},
      {"signature line too short", with_line(signature, 1, encode_base64(signature_line.substr(0, 73))),
       invalid_encoding},
      {"signature line too long", with_line(signature, 1, encode_base64(signature_line + "x")), invalid_encoding},
      {"no trusted comment start", with_line(signature, 2, "trusted comment:version:0.3.0"), invalid_encoding},
      {"global signature missing", encode_base64(file.substr(0, file.rfind('\n', file.size() - 2) + 1)),
       invalid_encoding},
      {"global signature too short",
       with_line(signature, 3, encode_base64(decode_base64_text(line_of(signature, 3)).substr(0, 63))),
       invalid_encoding},
      {"algorithm Xd", with_algorithm("Xd"), unsupported},
      {"algorithm Ee", with_algorithm("Ee"), unsupported},
      {"algorithm ed", with_algorithm("ed"), unsupported},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_minisign_signature(c.signature);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().display_text(), c.error) << c.name;
  }
}

TEST_F(MinisignTest, MalformedKeyFilesAreRefused) {
  // Decoded key line; 41 of its bytes is one short of tag, identifier and Ed25519 key together.
  const std::string key_line = decode_base64_text(line_of(key.pubkey_text(), 1));
  struct Case {
    std::string name;
    std::string key;
    std::string_view error;
  };
  const std::vector<Case> cases{
      {"only a comment line", encode_base64("untrusted comment: x"), invalid_encoding},
      {"key line not base64", with_line(key.pubkey_text(), 1, "RWT*"), invalid_encoding},
      {"key line too short", with_line(key.pubkey_text(), 1, encode_base64(key_line.substr(0, 41))), invalid_encoding},
      {"algorithm Ex", with_line(key.pubkey_text(), 1, encode_base64("Ex" + key_line.substr(2))), unsupported},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_minisign_public_key(c.key);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().display_text(), c.error) << c.name;
  }
  // "ED" is a key algorithm too; further lines are not read.
  EXPECT_TRUE(parse_minisign_public_key(with_line(key.pubkey_text(), 1, encode_base64("ED" + key_line.substr(2)))));
  EXPECT_TRUE(parse_minisign_public_key(encode_base64(decode_base64_text(key.pubkey_text()) + "anything\n")));
}

TEST(MinisignText, OuterTextMustBeBase64) {
  // Each text fails base64 decoding: characters outside the alphabet, or padding that is missing,
  // misplaced or wrong for the length. Both parsers must give the same message.
  for (std::string_view text : {"not base64", "QUJD=", "QUI", "QR==", "QQ=A"}) {
    const auto key = parse_minisign_public_key(text);
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_TRUE(key.error().display_text().starts_with("invalid base64")) << key.error().display_text();
    const auto signature = parse_minisign_signature(text);
    ASSERT_FALSE(signature.has_value()) << text;
    EXPECT_EQ(signature.error().display_text(), key.error().display_text());
  }
}

TEST(MinisignText, DecodedTextMustBeUtf8) {
  for (std::string_view bytes : {std::string_view("\xff\xfe"), std::string_view("ok\n\xc3\x28"),
                                 std::string_view("\xed\xa0\x80"), std::string_view("\xe2\x82")}) {
    // Each byte string is invalid UTF-8 but valid once base64-encoded, so the failure lies in the
    // decoded text. The message must quote the base64 text as given.
    const auto text = encode_base64(bytes);
    const auto signature = parse_minisign_signature(text);
    ASSERT_FALSE(signature.has_value());
    EXPECT_NE(signature.error().display_text().find("\"" + text + "\""), std::string::npos)
        << signature.error().display_text();
    EXPECT_NE(
        signature.error().display_text().find("must be the content of the signature file made by the packaging tool"),
        std::string::npos);
    // The key parser refuses the same inputs; its message is not checked.
    EXPECT_FALSE(parse_minisign_public_key(text).has_value());
  }
}

}  // namespace

namespace {

// A release whose built-in key cannot be read could never verify an update again.
TEST(ShippedUpdateKey, ReadsAsAMinisignPublicKey) {
  // OLTREVAN_SOURCE_DIR gives the source tree root, so the test reads the key file that ships.
  std::ifstream file(std::string(OLTREVAN_SOURCE_DIR) + "/keys/update.pub.base64", std::ios::binary);
  ASSERT_TRUE(file) << "keys/update.pub.base64 is missing";
  // The whole file is read, then trailing newlines, carriage returns and spaces are stripped so
  // only the base64 text reaches the parser.
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  auto key = parse_minisign_public_key(text);
  EXPECT_TRUE(key.has_value()) << key.error().display_text();
}

}  // namespace
