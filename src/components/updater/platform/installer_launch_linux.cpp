// Linux stand-in for the Windows shell: the installer is started as a detached process
// (own session, standard input from /dev/null, no inherited descriptors beyond the
// standard streams) with its parameter text split as a Windows program would split it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/updater/platform/installer_launch.hpp"
#include "components/updater/platform/installer_launch_posix.hpp"
#include "components/updater/platform/windows_command_line.hpp"
#include "support/ascii_case.hpp"

// The process environment, passed unchanged to the started installer.
extern char** environ;

namespace components {
namespace {

// The shell result codes produced here; each matches an entry in launch_failure_text's table, so
// its message is found.
constexpr int file_not_found = 2;
constexpr int path_not_found = 3;
constexpr int access_denied = 5;
constexpr int out_of_memory = 8;
constexpr int bad_format = 11;
constexpr int sharing_violation = 26;
constexpr int no_association = 31;

// Case is ignored, so ".EXE" counts as a program file. This alone decides between bad format and
// no association.
bool has_program_extension(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return support::equal_ignoring_ascii_case(extension, ".exe") || support::equal_ignoring_ascii_case(extension, ".com");
}

// Windows runs a program file by its extension; here the file needs its execute bit.
void make_runnable_by_owner(const std::string& file) {
  // Only a regular file that lacks the owner's execute bit is changed. The existing permission
  // bits are kept and S_IXUSR is added, so 0644 becomes 0744. Failures are ignored, which leaves
  // the spawn to report them.
  struct stat status {};
  if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) == 0)
    ::chmod(file.c_str(), (status.st_mode & 07777) | S_IXUSR);
}

// Holds the spawn attributes and file actions for one start. Each init in the constructor is
// paired with a destroy in the destructor, which is why copying is deleted.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // An empty signal mask and default handlers for all signals keep the child from inheriting the
    // updater's blocked or ignored signals.
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // SETSID puts the child in a new session, so it is not part of the updater's process group or
    // terminal session.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

// ENOENT for a file with a folder is told apart by whether that folder exists: "/opt/x/setup.exe"
// gives 2 when /opt/x is present and 3 when it is not. Errors that are not mapped come back
// negated, so launch_failure_text prints them with their errno value.
int shell_result_for_start_error(int error, const std::filesystem::path& file, bool looked_up_by_name) {
  switch (error) {
    case ENOENT: {
      if (looked_up_by_name) return file_not_found;
      std::error_code ignored;
      const auto folder = file.parent_path();
      return folder.empty() || std::filesystem::is_directory(folder, ignored) ? file_not_found : path_not_found;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return path_not_found;
    case EACCES:
    case EPERM:
      return access_denied;
    case ETXTBSY:
      return sharing_violation;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
      return out_of_memory;
    case ENOEXEC:
    case ELIBBAD:
      // A file the system cannot run counts as a bad format when it is named like a program;
      // otherwise it is treated as a document with no associated program.
      return has_program_extension(file) ? bad_format : no_association;
    default:
      return -error;
  }
}

std::expected<void, UpdateError> start_installer(const InstallerLaunch& launch) {
  // A name with no slash is searched for on PATH by posix_spawnp; a name with a slash is spawned
  // as given.
  const bool by_name = launch.file.find('/') == std::string::npos;
  if (!by_name) make_runnable_by_owner(launch.file);

  // argv[0] is the file as given, followed by the split parameters. argv points into `arguments`,
  // which must outlive the spawn call.
  std::vector<std::string> arguments{launch.file};
  for (auto& argument : split_windows_parameters(launch.parameters)) arguments.push_back(std::move(argument));
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const SpawnSettings settings;
  pid_t child = 0;
  const int error =
      by_name
          ? posix_spawnp(&child, launch.file.c_str(), settings.actions(), settings.attributes(), argv.data(), environ)
          : posix_spawn(&child, launch.file.c_str(), settings.actions(), settings.attributes(), argv.data(), environ);
  // posix_spawn returns the error number rather than setting errno.
  if (error != 0)
    return std::unexpected(launch_failure_text(shell_result_for_start_error(error, launch.file, by_name)));
  return {};
}

void end_process_for_installer() { ::_exit(0); }

// The variable Windows names its folder in; here it is there only when someone set it.
std::optional<std::string> system_root_folder() {
  const char* root = std::getenv("SYSTEMROOT");
  return root ? std::optional<std::string>(root) : std::nullopt;
}

}  // namespace components
