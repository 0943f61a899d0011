#include "framework/gtk/window_manager_state_gtk.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace framework::gtk {

std::optional<bool> window_manager_holds_state([[maybe_unused]] GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (!surface || !GDK_IS_X11_WINDOW(surface)) return std::nullopt;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  // The window manager's record of the window's states, read now from the server.
  if (!gdk_property_get(surface, gdk_atom_intern_static_string("_NET_WM_STATE"), gdk_atom_intern_static_string("ATOM"),
                        0, 256, FALSE, &type, &format, &length, &data))
    return false;  // no such property: no state at all
  bool vertical = false, horizontal = false, fullscreen = false;
  // Atoms come back as the toolkit's own atoms.
  const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
  for (gint i = 0; data && i < length / static_cast<gint>(sizeof(GdkAtom)); ++i) {
    vertical = vertical || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT");
    horizontal = horizontal || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_HORZ");
    fullscreen = fullscreen || atoms[i] == gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN");
  }
  g_free(data);
  return (vertical && horizontal) || fullscreen;
#else
  return std::nullopt;
#endif
}

}  // namespace framework::gtk
