// How the stand-in launcher for Linux reports a failed start: the errno of the
// process start mapped onto the shell result code Windows would have given.
#pragma once
#include <filesystem>

namespace components {

// `file` is the file that was to be started; `looked_up_by_name` when it had no
// folder and was searched for.
int shell_result_for_start_error(int error, const std::filesystem::path& file, bool looked_up_by_name);

}  // namespace components
