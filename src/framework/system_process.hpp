// What the framework's core asks of the operating system about its own process. Each
// system answers in its own file (system_process_linux.cpp), chosen by the build.
#pragma once
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_error.hpp"

namespace framework::system {

// Fills `bytes` from the system's secure random source; fails, with the system's
// reason, when there is none.
std::expected<void, support::TextError> fill_random_bytes(std::span<unsigned char> bytes);

// The file of the executable this process runs; fails, with the system's reason, when
// the system cannot tell.
std::expected<std::filesystem::path, support::TextError> own_executable_path();

// True on the thread the process started with.
bool on_initial_thread();

// Ends the process at once with `code`: no exit handlers, no unwinding, nothing flushed.
[[noreturn]] void end_process_now(int code);

// Replaces the process with a new run of its own executable (the same program even if
// its file was replaced meanwhile), given `arguments`, the first being the program's
// name; none gives the executable's own path as that name. Returns only when the
// process could not be replaced, with the system's reason.
support::TextError run_own_executable_again(std::vector<std::string> arguments);

// Writes `text` to standard error in one write call when the stream takes it whole, so
// lines of two threads are not interleaved. Allocates nothing; safe in a signal handler.
void write_standard_error(std::string_view text);

}  // namespace framework::system
