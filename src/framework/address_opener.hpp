// Handing an address to another program of the system, whatever the backend beneath.
#pragma once
#include <expected>
#include <string_view>

#include "framework/error.hpp"

namespace framework {

// Opens `address` (any scheme) with the system's default handler for it. Returns
// once the system has accepted or refused the request; the error says why it refused.
std::expected<void, FrameworkError> open_with_default_handler(std::string_view address);

// Opens `address` with the named program (a command name or path) instead.
std::expected<void, FrameworkError> open_with_program(std::string_view address, std::string_view program);

}  // namespace framework
