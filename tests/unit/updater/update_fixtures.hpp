// Test helpers for the update installation: running programs, key
// pairs and signatures made by the real minisign tool, and zip archives made with
// libzip.
#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scratch.hpp"

namespace updater_testing {

// Scratch folders are the tests' shared ones.
using testing_support::ScratchFolder;

// Runs `argv` (looked up in PATH) with its output discarded; its exit status.
int run_program(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view content);
std::string encode_base64(std::string_view bytes);
std::string decode_base64_text(std::string_view text);
std::span<const unsigned char> as_bytes(std::string_view text);

struct SigningKey {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  // The public key as the update settings hold it: base64 of the key file.
  std::string pubkey_text() const;
};

// minisign -G -W: a key pair without a password in `folder`.
SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name);

enum class SignatureForm { prehashed, legacy };  // "ED" (the default) and "Ed" (-l)

// minisign -S over `package` with `trusted_comment`; base64 of the signature file.
std::string sign_package(const SigningKey& key, const std::filesystem::path& folder, std::string_view package,
                         std::string_view trusted_comment, SignatureForm form = SignatureForm::prehashed);

struct ZipItem {
  std::string name;
  std::string content;
  bool symbolic_link = false;  // content is then the link's target
};

// A zip archive with the items in order (names ending in "/" are folders).
std::string make_zip(const std::vector<ZipItem>& items);

// Every entry below `folder`, as paths relative to it, sorted.
std::vector<std::string> folder_contents(const std::filesystem::path& folder);

}  // namespace updater_testing
