// Reads arbitrary bytes as a window geometry file: the reader must never crash, and a
// table it accepts must be written so that it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "components/window_state/geometry_file.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto table = components::read_geometry_table(text);
  if (!table) {
    require(!table.error().display_text().empty());
    return 0;
  }
  const std::string written = components::render_geometry_table(*table);
  auto again = components::read_geometry_table(written);
  require(again.has_value() && *again == *table);
  return 0;
}
