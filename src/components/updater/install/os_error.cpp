/*
 * Turns an errno value into an update error holding the system's message for it.
 */
#include "components/updater/install/os_error.hpp"

#include <system_error>

namespace components {

UpdateError os_error(int error_number) { return UpdateError{std::system_category().message(error_number)}; }

}  // namespace components
