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
  // The whole unwritten marker with its terminator, exactly once: anything else means
  // the executable is not what this step expects, and the build must stop rather than
  // ship a program whose update check names no package kind.
  const std::string marker = std::string(components::bundle_kind_marker_prefix) +
                             std::string(components::bundle_kind_placeholder) + std::string(1, '\0');
  const std::string_view content(bytes.data(), bytes.size());
  const std::size_t first = content.find(marker);
  if (first == std::string_view::npos) {
    std::fprintf(stderr, "write_bundle_kind: no unwritten bundle-kind marker in %s\n", path.c_str());
    return 1;
  }
  if (content.find(marker, first + 1) != std::string_view::npos) {
    std::fprintf(stderr, "write_bundle_kind: more than one bundle-kind marker in %s\n", path.c_str());
    return 1;
  }
  kind.copy(bytes.data() + first + components::bundle_kind_marker_prefix.size(), kind.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "write_bundle_kind: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
