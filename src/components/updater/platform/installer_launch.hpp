// The platform boundary of the installation: starting the installer the way the
// Windows shell's "open" verb does, ending the program once it runs, and where the
// system keeps the program that opens MSI packages.
#pragma once
#include <expected>
#include <optional>
#include <string>

#include "components/updater/available_update.hpp"

namespace components {

struct InstallerLaunch {
  std::string file;        // the file to open: the installer, or msiexec for an MSI package
  std::string parameters;  // one text, split by the started program as Windows does
};

// Starts the installer with no owner window, no working folder of its own, shown.
// Fails with the text `launch_failure_text` gives for the shell's result code.
std::expected<void, UpdateError> start_installer(const InstallerLaunch& launch);

// Ends the process at once with exit code 0: no event-loop exit step, no exit
// handlers, nothing flushed or saved.
[[noreturn]] void end_process_for_installer();

// The failure text for a shell result code of 32 or less (2 file not found, 3 path
// not found, 5 access denied, 8 out of memory, 11 bad format, 31 no association, ...).
std::string launch_failure_text(int result);

// The system's root folder (SYSTEMROOT) where the system names one, where msiexec lives.
std::optional<std::string> system_root_folder();

}  // namespace components
