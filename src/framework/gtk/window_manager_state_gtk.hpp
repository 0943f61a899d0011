// Whether the window manager holds a toplevel maximized or full screen, asked of the
// display server itself rather than of the toolkit, whose own record follows only as
// the server's notifications are handled.
#pragma once
#include <gtk/gtk.h>

#include <optional>

namespace framework::gtk {

// True when the window manager has made `window` maximized (both ways) or full
// screen, false when neither (or when the server holds no record of it); none when
// the display server cannot say (a toolkit backend other than X11, a window not yet
// realized).
std::optional<bool> window_manager_holds_state(GtkWindow* window);

}  // namespace framework::gtk
