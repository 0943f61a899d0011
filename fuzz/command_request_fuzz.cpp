// Reads arbitrary bytes as a command request from a page: the decoder must never
// crash or throw, and what it accepts must hold together (valid names within their
// bound, object arguments, a text within the size bound).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/command_request.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr framework::ChannelKey key = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                       0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = framework::decode_command_request(text, key);
  if (!request) {
    require(!request.error().display_text().empty());
    return 0;
  }
  require(size <= framework::max_request_bytes);
  require(!request->target.empty() && request->target.size() <= framework::max_name_bytes);
  require(!request->command.empty() && request->command.size() <= framework::max_name_bytes);
  require(request->arguments.is_object());
  // What was accepted serializes again without error.
  (void)request->arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  return 0;
}
