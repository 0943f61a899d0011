// Arbitrary bytes as installer arguments: an argument encoded by the NSIS rule must
// come back unchanged when the parameter text is split the way Windows splits it, and
// the MSI rule and the splitter must never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/updater/install/installer_parameters.hpp"
#include "components/updater/platform/windows_command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)components::split_windows_parameters(input);
  (void)components::encode_msi_argument(input);
  // A zero byte cannot travel in a command line; everything else must survive.
  if (input.find('\0') != std::string_view::npos) return 0;
  const auto split = components::split_windows_parameters(components::encode_nsis_argument(input));
  if (split.size() != 1 || split[0] != input) std::abort();
  return 0;
}
