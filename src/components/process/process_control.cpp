/*
 * Restarting is left entirely to the application handle; the component keeps no state.
 */
#include "components/process/process_control.hpp"

namespace components {

void ProcessControl::restart_application(const framework::ApplicationHandle& app) { app.restart_application(); }

}  // namespace components
