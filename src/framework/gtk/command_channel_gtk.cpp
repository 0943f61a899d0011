#include "framework/gtk/command_channel_gtk.hpp"

namespace framework::gtk {

void install_command_channel(WebKitUserContentManager*, const ApplicationHandle&) {
  // The channel comes with the command-channel work.
}

}  // namespace framework::gtk
