// One request of the page-to-native command channel as a page sends it: JSON text,
// {"key", "component" or "group", "command", "args"}. Web content is untrusted, so the
// decoder checks the text's size and nesting before parsing, then its shape and key.
#pragma once
#include <array>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace framework {

using ChannelKey = std::array<unsigned char, 16>;

// Bounds of a request: its whole text, the nesting of its arrays and objects (the
// request object itself is level 1), and each name.
inline constexpr std::size_t max_request_bytes = 1024 * 1024;
inline constexpr std::size_t max_request_nesting = 32;
inline constexpr std::size_t max_name_bytes = 64;

struct CommandRequest {
  std::string target;   // a component's registry name, or a built-in group ("core:...")
  std::string command;  // lower-case letters, digits and "_"
  nlohmann::json arguments = nlohmann::json::object();
};

// The key as pages present it: 32 lower-case hexadecimal digits.
std::string channel_key_text(const ChannelKey& key);

// Checks the bounds, the shape and the key of one request. The error is the text the
// page gets back. Never throws.
std::expected<CommandRequest, support::TextError> decode_command_request(std::string_view text, const ChannelKey& key);

}  // namespace framework
