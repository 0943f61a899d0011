// Verifying a large update package: time against `minisign -V` on the same file and
// key, in both signature forms, and peak memory against the package size.
// Usage: minisign_bench [package MiB, default 256]
// Goals: no slower than minisign (ratio <= 1.00); peak memory below size + 32 MiB.
// Each measured run is a fresh child process, so its peak resident size is its own.
#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "components/updater/verify/minisign.hpp"
#include "components/updater/verify/signed_version.hpp"

extern char** environ;

namespace {

constexpr int rounds = 3;
constexpr double mebibyte = 1024.0 * 1024.0;

struct Measurement {
  double seconds = 0;
  double peak_mib = 0;
  bool ok = false;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string base64(const std::string& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

// Waits for `child`; its exit status and peak resident size.
Measurement finish(pid_t child, std::chrono::steady_clock::time_point started) {
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  Measurement m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  m.peak_mib = static_cast<double>(usage.ru_maxrss) * 1024.0 / mebibyte;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// Starts `argv` with its standard output thrown away; -1 when it cannot start.
pid_t spawn_quietly(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int error = posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? child : -1;
}

int run_quietly(std::vector<std::string> argv) {
  const pid_t child = spawn_quietly(std::move(argv));
  if (child < 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Measurement measure_minisign(const std::filesystem::path& pub, const std::filesystem::path& package,
                             const std::filesystem::path& signature) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = spawn_quietly({"minisign", "-V", "-q", "-p", pub, "-m", package, "-x", signature});
  if (child < 0) return {};
  return finish(child, started);
}

// The installation's path: the package whole in memory, then both texts parsed, both
// signatures and the signed version checked (timed). The buffer is filled the way a
// download fills it, chunk by chunk from a small transfer buffer (not timed); the
// verification time goes back through `report`.
int verify_in_child(const std::filesystem::path& package_file, const std::string& pubkey, const std::string& signature,
                    int report) {
  const int file = ::open(package_file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file < 0 || ::fstat(file, &status) != 0) return 2;
  const auto size = static_cast<std::size_t>(status.st_size);
  std::string package;
  package.reserve(size);
  std::vector<char> transfer(1 << 16);
  while (true) {
    const ssize_t got = ::read(file, transfer.data(), transfer.size());
    if (got < 0) return 3;
    if (got == 0) break;
    package.append(transfer.data(), static_cast<std::size_t>(got));
  }
  ::close(file);
  const auto bytes = std::span(reinterpret_cast<const unsigned char*>(package.data()), package.size());

  const auto started = std::chrono::steady_clock::now();
  const auto key = components::parse_minisign_public_key(pubkey);
  const auto parsed = components::parse_minisign_signature(signature);
  if (!key || !parsed) return 4;
  if (!components::verify_minisign_signature(*key, *parsed, bytes)) return 5;
  if (!components::check_signed_version(parsed->trusted_comment, "0.3.0", false)) return 6;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return ::write(report, &seconds, sizeof seconds) == sizeof seconds ? 0 : 7;
}

// Wall time of the whole child (file read included) in `seconds`, the verification
// alone in `verify_seconds`.
Measurement measure_ours(const std::filesystem::path& package, const std::string& pubkey, const std::string& signature,
                         double& verify_seconds) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) ::_exit(verify_in_child(package, pubkey, signature, pipe_ends[1]));
  ::close(pipe_ends[1]);
  Measurement m = finish(child, started);
  if (::read(pipe_ends[0], &verify_seconds, sizeof verify_seconds) != sizeof verify_seconds) m.ok = false;
  ::close(pipe_ends[0]);
  return m;
}

template <class F>
Measurement best_of(F measure) {
  Measurement best;
  for (int i = 0; i < rounds; ++i) {
    const Measurement m = measure();
    if (!m.ok) return m;
    if (!best.ok || m.seconds < best.seconds) best.seconds = m.seconds;
    best.peak_mib = std::max(best.peak_mib, m.peak_mib);
    best.ok = true;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  if (sodium_init() < 0) return 1;
  char pattern[] = "/tmp/oltrevan-minisign-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path work = pattern;
  const auto pub = work / "bench.pub";
  const auto key = work / "bench.key";
  const auto package = work / "package.exe";

  if (run_quietly({"minisign", "-G", "-W", "-f", "-p", pub, "-s", key}) != 0) return 1;
  {
    std::ofstream out(package, std::ios::binary);
    std::vector<unsigned char> chunk(1 << 20);
    chunk[0] = 'M', chunk[1] = 'Z';
    for (std::size_t i = 0; i < mib; ++i) {
      randombytes_buf(chunk.data() + (i == 0 ? 2 : 0), chunk.size() - (i == 0 ? 2 : 0));
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
  }
  const std::string pubkey = base64(read_text(pub));
  std::printf("package: %zu MiB, best of %d runs each\n", mib, rounds);
  std::printf("  minisign: wall time of `minisign -V` (reading the file included)\n");
  std::printf("  verify:   our verification of the package already in memory, as after the download\n");
  std::printf("  +read:    our whole child process, filling the buffer from the file included\n");
  std::printf("  peak:     our child's peak resident size, and that minus the package size\n");
  std::printf("%-10s %10s %10s %7s %10s %7s %10s %12s\n", "form", "minisign s", "verify s", "ratio", "+read s", "ratio",
              "peak MiB", "peak-size");

  int status = 0;
  for (const bool legacy : {false, true}) {
    const auto signature = work / (legacy ? "legacy.minisig" : "prehashed.minisig");
    std::vector<std::string> sign{"minisign", "-S", "-s", key, "-m", package, "-x", signature, "-t", "version:0.3.0"};
    if (legacy) sign.push_back("-l");
    if (run_quietly(sign) != 0) return 1;
    const std::string signature_text = base64(read_text(signature));

    const auto reference = best_of([&] { return measure_minisign(pub, package, signature); });
    double verify_best = 0;
    const auto ours = best_of([&] {
      double verify_seconds = 0;
      const auto m = measure_ours(package, pubkey, signature_text, verify_seconds);
      if (m.ok && (verify_best == 0 || verify_seconds < verify_best)) verify_best = verify_seconds;
      return m;
    });
    if (!reference.ok || !ours.ok) {
      std::printf("%-10s verification failed (minisign %s, ours %s)\n", legacy ? "Ed" : "ED",
                  reference.ok ? "ok" : "failed", ours.ok ? "ok" : "failed");
      status = 1;
      continue;
    }
    std::printf("%-10s %10.3f %10.3f %7.2f %10.3f %7.2f %10.1f %12.1f\n", legacy ? "Ed legacy" : "ED hashed",
                reference.seconds, verify_best, verify_best / reference.seconds, ours.seconds,
                ours.seconds / reference.seconds, ours.peak_mib, ours.peak_mib - static_cast<double>(mib));
  }
  std::filesystem::remove_all(work);
  return status;
}
