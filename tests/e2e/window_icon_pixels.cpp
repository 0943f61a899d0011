// Prints the window icon the client's manifest carries, for the window icon test:
// "<width> <height>" on the first line, then the RGBA bytes in hexadecimal; nothing
// when the manifest has no icon.
#include <cstdio>

#include "manifest/application_manifest.hpp"

int main() {
  const auto manifest = oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table());
  if (!manifest.window_icon) return 0;
  const framework::WindowIconImage& icon = *manifest.window_icon;
  std::printf("%u %u\n", icon.width, icon.height);
  for (unsigned char byte : icon.rgba) std::printf("%02x", byte);
  std::printf("\n");
}
