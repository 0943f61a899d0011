/*
 * Implements the test helpers: running external programs with posix_spawnp, whole-file reads and
 * writes, base64 through libsodium, keys and signatures made by the minisign command, in-memory
 * zip archives through libzip, and sorted listings of a folder tree. Signing writes the package
 * into a folder, runs minisign over it and returns the signature file as base64. run_program, the
 * file helpers, base64 decoding, signing and make_zip throw std::runtime_error on failures they
 * detect.
 */
#include "update_fixtures.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// posix_spawnp needs the current environment passed in explicitly.
extern char** environ;

namespace updater_testing {

int run_program(const std::vector<std::string>& argv) {
  // posix_spawnp takes non-const char pointers, so the arguments are copied and the copies must
  // outlive the call; the list ends with a null pointer.
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (auto& argument : copies) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output go to /dev/null, while standard error stays inherited, so tool
  // messages still show.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A child killed by a signal reports 128 plus the signal number, as shells do, so any abnormal
  // end is non-zero.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The stream is checked only after writing, so a failure to open and a failure to write both
  // throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string encode_base64(std::string_view bytes) {
  // The encoded length counts a terminating zero, which is cut off after encoding; 3 bytes give 4
  // characters plus the zero.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

std::string decode_base64_text(std::string_view text) {
  // Decoded data is never longer than its base64 text, so this buffer is large enough and is
  // shrunk to the length libsodium reports.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("not base64");
  bytes.resize(length);
  return bytes;
}

std::span<const unsigned char> as_bytes(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The key text is base64 of the whole .pub file as minisign wrote it.
std::string SigningKey::pubkey_text() const { return encode_base64(read_file(public_file)); }

SigningKey make_signing_key(const std::filesystem::path& folder, std::string_view name) {
  SigningKey key{folder / (std::string(name) + ".pub"), folder / (std::string(name) + ".key")};
  // -W makes a key without a password and -f overwrites existing files, so no prompt can block the
  // test.
  if (run_program({"minisign", "-G", "-W", "-f", "-p", key.public_file.string(), "-s", key.secret_file.string()}) != 0)
    throw std::runtime_error("minisign -G failed");
  return key;
}

std::string sign_package(const SigningKey& key, const std::filesystem::path& folder, std::string_view package,
                         std::string_view trusted_comment, SignatureForm form) {
  // Fixed file names mean two calls on the same folder overwrite each other.
  const auto package_file = folder / "package.bin";
  const auto signature_file = folder / "package.bin.minisig";
  write_file(package_file, package);
  std::vector<std::string> argv{"minisign", "-S",
                                "-s",       key.secret_file.string(),
                                "-m",       package_file.string(),
                                "-x",       signature_file.string(),
                                "-t",       std::string(trusted_comment)};
  // -l selects the legacy signature form.
  if (form == SignatureForm::legacy) argv.push_back("-l");
  if (run_program(argv) != 0) throw std::runtime_error("minisign -S failed");
  // The result covers the whole .minisig file, not just its signature line.
  return encode_base64(read_file(signature_file));
}

std::string make_zip(const std::vector<ZipItem>& items) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is built in a growable memory buffer, and ZIP_TRUNCATE starts it empty.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // The extra reference keeps the buffer alive through zip_close, which would otherwise free it,
  // so the finished bytes can be read back.
  zip_source_keep(target);
  for (const auto& item : items) {
    zip_int64_t index = 0;
    // Names ending in "/" become directory entries with no content.
    if (!item.name.empty() && item.name.back() == '/') {
      index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t* data = zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
      index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      // On a failed add the archive has not taken the data source, so it is freed here.
      if (index < 0) zip_source_free(data);
    }
    if (index < 0) throw std::runtime_error(std::string("cannot add ") + item.name + ": " + zip_strerror(archive));
    // The Unix mode sits in the upper 16 bits of the external attributes; for a plain file 0100644
    // is shifted left 16, and S_IFLNK makes the stored content a link target.
    const zip_uint32_t mode = item.symbolic_link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
    // Directory entries keep the attributes zip_dir_add gave them.
    if (!item.name.ends_with('/'))
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  // zip_close writes the complete archive into the buffer.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  std::string bytes;
  zip_stat_t status;
  // The kept buffer is reopened for reading, and its stat size is the finished archive's length.
  if (zip_source_open(target) != 0 || zip_source_stat(target, &status) != 0)
    throw std::runtime_error("cannot read the archive back");
  bytes.resize(status.size);
  if (zip_source_read(target, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
    throw std::runtime_error("short archive");
  zip_source_close(target);
  // This drops the reference taken by zip_source_keep.
  zip_source_free(target);
  return bytes;
}

std::vector<std::string> folder_contents(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
  // Sorting removes any dependence on directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace updater_testing
