// Packaging step: writes the package kind (three characters, e.g. "NSS") into a built
// executable, over the placeholder that follows the bundle-kind marker's prefix.
// Usage: write_bundle_kind EXECUTABLE KIND
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "components/updater/check/bundle_kind.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[2]).size() != 3) {
    std::fprintf(stderr, "usage: write_bundle_kind EXECUTABLE KIND (three characters)\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::string_view kind = argv[2];
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "write_bundle_kind: cannot read %s\n", path.c_str());
      return 1;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string_view prefix = components::bundle_kind_marker_prefix;
  const std::string_view content(bytes.data(), bytes.size());
  std::size_t markers = 0;
  for (std::size_t at = content.find(prefix); at != std::string_view::npos; at = content.find(prefix, at + 1)) {
    if (at + components::bundle_kind_marker_length > bytes.size()) continue;
    // Only a whole marker: the three characters end in the string's terminator.
    if (at + components::bundle_kind_marker_length < bytes.size() &&
        bytes[at + components::bundle_kind_marker_length] != '\0')
      continue;
    kind.copy(bytes.data() + at + prefix.size(), kind.size());
    ++markers;
  }
  if (markers == 0) {
    std::fprintf(stderr, "write_bundle_kind: no bundle-kind marker in %s\n", path.c_str());
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "write_bundle_kind: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
