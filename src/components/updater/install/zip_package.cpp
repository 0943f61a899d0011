/*
 * Unpacks a zip update package held in memory into a folder with libzip, and finds an installer in
 * a folder by its extension. extract_zip_package opens the bytes as a read-only archive and lists
 * every entry with its name and whether its Unix attributes mark it as a symbolic link. It refuses
 * the whole archive if any name fails is_contained_entry_name, and only then extracts the entries
 * one by one. The archive and each open entry are held by unique_ptr deleters, so every early
 * return releases them. find_installer_in_folder works on the folder alone and shares no state
 * with extraction.
 */
#include "components/updater/install/zip_package.hpp"

#include <zip.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "components/updater/install/package_files.hpp"

namespace components {
namespace {

struct ArchiveCloser {
  // zip_discard closes the archive without writing anything back, which is all a read-only archive
  // opened from a buffer needs.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryReader = std::unique_ptr<zip_file_t, EntryCloser>;

// The Unix file type an entry made on Unix keeps in the high half of its external
// attributes, as the zip format records it on every system.
constexpr std::uint32_t unix_file_type_mask = 0170000;
constexpr std::uint32_t unix_symbolic_link = 0120000;

// One archive entry as listed before any extraction: its libzip index for reopening it, its raw
// name, and whether it is a link.
struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  bool symbolic_link = false;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Names can reach the failure line; keep it one line.
std::string printable(std::string_view name) {
  // Control bytes, including line feeds and DEL, become '?'. Bytes 0x80 and up pass unchanged, so
  // UTF-8 names keep their letters.
  std::string text(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::expected<Archive, UpdateError> open_archive(std::span<const unsigned char> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // With flag 0, libzip does not free the buffer, so the caller's bytes must stay alive for as
  // long as the archive is read.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    UpdateError failure{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(failure);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // zip_open_from_source takes ownership of the source only on success, so on failure the source
    // is freed here.
    zip_source_free(source);
    UpdateError failure{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(failure);
  }
  zip_error_fini(&error);
  return Archive(archive);
}

std::expected<std::vector<Entry>, UpdateError> list_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return std::unexpected(UpdateError{zip_strerror(archive)});
  std::vector<Entry> entries;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    const char* name = zip_get_name(archive, index, 0);
    if (name == nullptr) return std::unexpected(UpdateError{zip_strerror(archive)});
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
      return std::unexpected(UpdateError{zip_strerror(archive)});
    // For Unix-made entries the upper 16 bits hold the file mode. For example, attributes of
    // 0120777 << 16 give type 0120000 after the mask, which is a link. Entries made on other
    // systems are never treated as links.
    const bool link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & unix_file_type_mask) == unix_symbolic_link;
    entries.push_back({index, name, link});
  }
  return entries;
}

// Backslashes become slashes before the path is built, so a name like "bin\a.exe" makes folders on
// every platform. relative_path drops any root, though names with a root are refused earlier.
std::filesystem::path relative_target(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  return std::filesystem::path(text).relative_path();
}

std::expected<void, UpdateError> write_entry(zip_t* archive, const Entry& entry, const std::filesystem::path& target) {
  EntryReader reader(zip_fopen_index(archive, entry.index, 0));
  if (!reader) return std::unexpected(UpdateError{zip_strerror(archive)});
  auto file = PrivateFile::open(target, PrivateFile::Existing::replace);
  if (!file) return std::unexpected(file.error());
  // Chunks of 65536 bytes keep memory use bounded whatever the entry's size.
  std::array<unsigned char, 1 << 16> buffer;
  while (true) {
    // zip_fread returns the number of bytes read, 0 at the end of the entry, or -1 on failure.
    const zip_int64_t got = zip_fread(reader.get(), buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(UpdateError{zip_file_strerror(reader.get())});
    if (got == 0) break;
    if (auto written = file->write_all(std::span(buffer.data(), static_cast<std::size_t>(got))); !written)
      return written;
  }
  return file->close();
}

std::expected<void, UpdateError> extract_entry(zip_t* archive, const Entry& entry,
                                               const std::filesystem::path& folder) {
  const auto target = folder / relative_target(entry.name);
  // A trailing '/' or '\' marks a folder entry. The name is never empty here, because
  // extract_zip_package skips empty names.
  const bool directory = is_separator(entry.name.back());
  std::error_code failure;
  // For a folder entry the folder itself is made; for a file, its parent folder is made, since an
  // archive need not list parent folders before the files in them.
  std::filesystem::create_directories(directory ? target : target.parent_path(), failure);
  if (failure) return std::unexpected(UpdateError{failure.message()});
  if (directory) return {};
  return write_entry(archive, entry, target);
}

}  // namespace

// Checks every part between separators, including the empty part after a trailing separator. For
// example, "a/../b" yields "a", "..", "b" and is refused, while "a..b" and "..." pass. The loop
// runs until start passes the size, so the last part is checked too. An empty name yields one
// empty part and is accepted.
bool is_contained_entry_name(std::string_view name) {
  if (!name.empty() && is_separator(name.front())) return false;
  // A drive letter with a colon, as in "C:x" or "C:\x", would leave the folder on Windows even
  // without a leading separator.
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::expected<void, UpdateError> extract_zip_package(std::span<const unsigned char> bytes,
                                                     const std::filesystem::path& folder) {
  auto archive = open_archive(bytes);
  if (!archive) return std::unexpected(archive.error());
  const auto entries = list_entries(archive->get());
  if (!entries) return std::unexpected(entries.error());
  for (const auto& entry : *entries) {
    if (!is_contained_entry_name(entry.name))
      return std::unexpected(
          UpdateError{"the zip archive holds an entry that would be extracted outside its folder: \"" +
                      printable(entry.name) + "\""});
  }
  for (const auto& entry : *entries) {
    // Skipping empty names here is what lets extract_entry read the name's last character.
    if (entry.symbolic_link || entry.name.empty()) continue;
    // The first failing entry stops extraction; entries written before it stay on disk.
    if (auto extracted = extract_entry(archive->get(), entry, folder); !extracted) return extracted;
  }
  return {};
}

std::expected<FoundInstaller, UpdateError> find_installer_in_folder(const std::filesystem::path& folder) {
  std::error_code failure;
  std::filesystem::directory_iterator listing(folder, failure);
  // Only the folder's top level is listed, not its subfolders. An error opening or advancing the
  // listing ends the loop and is reported below; if nothing matches, the not-found text is
  // returned.
  for (; !failure && listing != std::filesystem::directory_iterator(); listing.increment(failure)) {
    const auto extension = listing->path().extension();
    if (extension == ".exe") return FoundInstaller{listing->path(), InstallerKind::nsis};
    if (extension == ".msi") return FoundInstaller{listing->path(), InstallerKind::msi};
  }
  if (failure) return std::unexpected(UpdateError{failure.message()});
  return std::unexpected(UpdateError{"binary for the current target not found in the archive"});
}

}  // namespace components
