// Wires the page-to-native command channel into a web view's content manager.
#pragma once
#include <webkit2/webkit2.h>

#include "framework/application.hpp"

namespace framework::gtk {

// Registers the channel's script message handler and its page-side script on
// `manager`; every request it receives is decided by the application's access
// authority before any component is looked up.
void install_command_channel(WebKitUserContentManager* manager, const ApplicationHandle& app);

}  // namespace framework::gtk
