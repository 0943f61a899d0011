// Run while the build is configured: reads the update public key that is to be built
// into the client with the client's own reader. A key it cannot read would make every
// update fail its signature check, leaving every user on the release that carries it.
// The key comes in the environment variable OLTREVAN_UPDATE_KEY_TO_CHECK; exit status
// 0 when it reads, 1 (and the reason on standard output) when it does not.
#include <cstdio>
#include <cstdlib>

#include "components/updater/verify/minisign.hpp"

int main() {
  const char* text = std::getenv("OLTREVAN_UPDATE_KEY_TO_CHECK");
  if (text == nullptr) {
    std::printf("no key was handed to the check");
    return 2;
  }
  auto key = components::parse_minisign_public_key(text);
  if (!key) {
    std::printf("%s", key.error().display_text().c_str());
    return 1;
  }
  return 0;
}
