// The update error for a failed system call: the operating system's own message.
#pragma once
#include "components/updater/available_update.hpp"

namespace components {

// `error_number` is an errno value.
UpdateError os_error(int error_number);

}  // namespace components
