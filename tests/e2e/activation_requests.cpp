// Prints, one a line, each request a program sends the window manager to activate a
// window (_NET_ACTIVE_WINDOW): "<window> <source> <timestamp>", as soon as it is seen.
// Prints "ready" once it listens. Runs until it is ended.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const Window root = DefaultRootWindow(display);
  const Atom active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  // Such requests go to the root window for whoever redirects or watches its children.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == active_window) {
      std::printf("%lu %ld %lu\n", event.xclient.window, event.xclient.data.l[0],
                  static_cast<unsigned long>(event.xclient.data.l[1]));
      std::fflush(stdout);
    }
  }
}
