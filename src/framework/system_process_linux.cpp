/*
 * The Linux answers: getrandom for random bytes, /proc/self/exe both to find the executable and to
 * run it again, thread id against process id for the initial thread, and _exit and a plain write
 * to end the process and report.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/system_process.hpp"

namespace framework::system {

std::expected<void, support::TextError> fill_random_bytes(std::span<unsigned char> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so it loops; an interrupted call is simply
    // retried.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::strerror(errno));
    filled += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::filesystem::path, support::TextError> own_executable_path() {
  std::error_code failure;
  auto path = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) return std::unexpected(failure.message());
  return path;
}

// On Linux the initial thread's id equals the process id.
bool on_initial_thread() { return gettid() == getpid(); }

void end_process_now(int code) { _exit(code); }

support::TextError run_own_executable_again(std::vector<std::string> arguments) {
  // An empty list still needs a program name in argv[0].
  if (arguments.empty()) arguments.push_back("/proc/self/exe");
  std::vector<char*> argv;
  // The pointers stay valid because `arguments` outlives execv.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The same executable as this process, even if its file was replaced meanwhile.
  execv("/proc/self/exe", argv.data());
  // Reached only when execv failed, with errno set by it.
  return std::strerror(errno);
}

void write_standard_error(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    // A failed or zero-byte write ends the loop and drops the rest of the text.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace framework::system
