// The platform boundary of the installation: starting the installer the way the
// Windows shell's "open" verb does, and ending the program once it runs.
#pragma once
#include <string>

namespace components {

struct InstallerLaunch {
  std::string file;        // the file to open: the installer, or msiexec for an MSI package
  std::string parameters;  // one text, split by the started program as Windows does
};

// Starts the installer with no owner window, no working folder of its own, shown.
// Returns a shell result code: greater than 32 when it started, else why not
// (2 file not found, 3 path not found, 5 access denied, 8 out of memory, 11 bad
// format, 31 no association, ...).
int start_installer(const InstallerLaunch& launch);

// Ends the process at once with exit code 0: no event-loop exit step, no exit
// handlers, nothing flushed or saved.
[[noreturn]] void end_process_for_installer();

// The failure text for a shell result code of 32 or less.
std::string launch_failure_text(int result);

}  // namespace components
