#include "framework/gtk/window_gtk.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "framework/application_state.hpp"
#include "framework/gtk/window_manager_state_gtk.hpp"

namespace framework::gtk {
namespace {

// What a window is sized to when its description gives no size, in logical pixels.
constexpr LogicalSize fallback_inner_size{800.0, 600.0};

int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

void set_icon(GtkWindow* window, const WindowIconImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return;
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(pixels);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

GtkWebWindow::GtkWebWindow(const ApplicationHandle& app, WebKitWebContext* context, DecisionChannel& decisions,
                           WindowDescription description, std::function<void(GtkWebWindow&)> on_gone)
    : label_(description.label()), on_gone_(std::move(on_gone)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, description.title().value_or(std::string(default_window_title)).c_str());
  const LogicalSize size = description.inner_size().value_or(fallback_inner_size);
  gtk_window_set_default_size(window_, logical(size.width), logical(size.height));
  if (auto minimum = description.min_inner_size()) {
    GdkGeometry hints{};
    hints.min_width = logical(minimum->width);
    hints.min_height = logical(minimum->height);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (description.centred()) {
    // The toolkit centres the client area before the frame exists; once mapped, the
    // whole window with its frame is centred.
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    centre_when_mapped_ = true;
  }
  if (const auto& icon = app.manifest().window_icon) set_icon(window_, *icon);

  view_.emplace(app, context, decisions, description.take_navigation_callback(), description.credentials_policy());
  gtk_container_add(GTK_CONTAINER(window_), view_->widget());

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);

  view_->load_content(description.content().href());
  // The toplevel itself appears once the creating call is over (finish_creation).
}

void GtkWebWindow::finish_creation() {
  creating_ = false;
  if (window_ && !gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_widget_show(GTK_WIDGET(window_));
}

GtkWebWindow::~GtkWebWindow() {
  if (report_source_ != 0) g_source_remove(report_source_);
  if (window_) {
    view_->disconnect();
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // The close request may arrive before the report of what just came before it (a
  // state taken a moment earlier, say): that report is told first, since the close
  // request's listeners take the window as it is then for its last word.
  window->deliver_pending_report();
  window->emit(WindowCloseRequested{});
  return FALSE;  // go on and destroy the window
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (window->report_source_ != 0) g_source_remove(std::exchange(window->report_source_, 0));
  window->view_->release();
  window->window_ = nullptr;
  window->on_gone_(*window);
}

// Moves and resizes are reported only when they are the user's own (or the window
// manager's of its own accord), never the window manager's answer to the program or
// to a change of state. The requests that restore a window's geometry are made while
// it is being created, before it is first shown: the toolkit passes them to the
// window manager with the window's first appearance, and the window manager's
// answers arrive here later, after the restore has ended and released its guard. So
// the window itself keeps them from looking like the user's own:
// - until the window is mapped, every configure event is the window manager placing
//   a new window: it is taken in silently, and once mapped (and centred, when it is
//   to be) the window tells where it was placed, which is no move;
// - a position or size the program asks for becomes the last one reported at once,
//   so the answer that confirms it reports no change;
// - entering maximized or full screen (however it was asked for: the title bar, a
//   key, a pager, the program) is one move, from the place the window had just
//   before, reported once the window manager has told the new state; what the window
//   manager adjusts while the state lasts is its own doing for that state and is
//   taken in silently; leaving the state is a move like any other.
gboolean GtkWebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (!window->placed_) {
    window->take_in_geometry();
    return FALSE;
  }
  window->schedule_report();
  return FALSE;
}

void GtkWebWindow::schedule_report() {
  // The outer position counts the frame, whose size the window manager announces
  // separately (it changes when the window is maximized, for instance): the report
  // waits until the events already received have been handled, so one burst of
  // changes gives one report, measured with the frame it ends with.
  if (report_source_ == 0) report_source_ = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, report_geometry, this, nullptr);
}

void GtkWebWindow::deliver_pending_report() {
  if (report_source_ == 0) return;
  g_source_remove(report_source_);
  report_geometry(this);
}

gboolean GtkWebWindow::report_geometry(gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->report_source_ = 0;
  if (!window->placed_) return G_SOURCE_REMOVE;
  const bool known = window->holds_state();
  // The window manager has changed the state and its notification is still on the
  // way (it may come after the geometry that goes with it): the report waits for it.
  if (window_manager_holds_state(window->window_).value_or(known) != known) return G_SOURCE_REMOVE;
  if (const bool was = std::exchange(window->in_state_, known); known) {
    // The window manager may tell the state before or after it moves the window, in
    // one step or several: entering the state is one move, made now, from the place
    // the window had just before; whatever follows while the state lasts is the
    // window manager's and taken in silently.
    window->take_in_geometry();
    if (!was) window->emit(WindowMoved{window->last_position_});
    return G_SOURCE_REMOVE;
  }
  if (auto position = window->outer_position();
      position && (position->x != window->last_position_.x || position->y != window->last_position_.y)) {
    window->last_position_ = *position;
    window->emit(WindowMoved{*position});
  }
  if (auto size = window->inner_size();
      size && (size->width != window->last_size_.width || size->height != window->last_size_.height)) {
    window->last_size_ = *size;
    window->emit(WindowResized{*size});
  }
  return G_SOURCE_REMOVE;
}

gboolean GtkWebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->state_ = event->new_window_state;
  if (window->placed_ && (event->changed_mask & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0)
    window->schedule_report();
  return FALSE;
}

gboolean GtkWebWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  const bool first = !std::exchange(window->placed_, true);
  window->take_in_geometry();
  // A window shown again (after being minimized, say) has been placed before.
  if (!first) return FALSE;
  // A window that appears maximized or full screen was placed by that state; the
  // toolkit sets the state on the window before it appears, so the server knows it.
  window->in_state_ = window_manager_holds_state(window->window_).value_or(window->holds_state());
  if (window->in_state_) return FALSE;
  if (std::exchange(window->centre_when_mapped_, false)) window->centre_frame();
  window->emit(WindowPlaced{window->last_position_});
  return FALSE;
}

bool GtkWebWindow::holds_state() const {
  return (state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) != 0;
}

void GtkWebWindow::take_in_geometry() {
  if (auto position = outer_position()) last_position_ = *position;
  if (auto size = inner_size()) last_size_ = *size;
}

void GtkWebWindow::centre_frame() {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (!monitor) return;
  GdkRectangle area{}, frame{};
  gdk_monitor_get_workarea(monitor, &area);
  gdk_window_get_frame_extents(surface, &frame);
  // With the default gravity a requested position places the frame's corner.
  const int x = area.x + (area.width - frame.width) / 2;
  const int y = area.y + (area.height - frame.height) / 2;
  last_position_ = {x * scale(), y * scale()};
  gtk_window_move(window_, x, y);
}

void GtkWebWindow::emit(const WindowEvent& event) {
  for (const auto& listener : listeners_) listener(event);
}

int GtkWebWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1; }

FrameworkError GtkWebWindow::gone() const {
  return FrameworkError(FrameworkError::Kind::window_request, "the window `" + label_ + "` has been closed");
}

Window::Query<PhysicalSize> GtkWebWindow::inner_size() const {
  if (!window_) return std::unexpected(gone());
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(width * scale()), static_cast<std::uint32_t>(height * scale())};
}

Window::Query<PhysicalPosition> GtkWebWindow::outer_position() const {
  if (!window_) return std::unexpected(gone());
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return PhysicalPosition{x * scale(), y * scale()};
}

Window::Query<bool> GtkWebWindow::is_maximized() const {
  if (!window_) return std::unexpected(gone());
  return static_cast<bool>(gtk_window_is_maximized(window_));
}

Window::Query<bool> GtkWebWindow::is_minimized() const {
  if (!window_) return std::unexpected(gone());
  return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Window::Query<bool> GtkWebWindow::is_visible() const {
  if (!window_) return std::unexpected(gone());
  return creating_ || gtk_widget_get_visible(GTK_WIDGET(window_));
}

Window::Query<bool> GtkWebWindow::is_decorated() const {
  if (!window_) return std::unexpected(gone());
  return static_cast<bool>(gtk_window_get_decorated(window_));
}

Window::Query<bool> GtkWebWindow::is_fullscreen() const {
  if (!window_) return std::unexpected(gone());
  return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Window::Result GtkWebWindow::restore_from_minimized() {
  if (!window_) return std::unexpected(gone());
  gtk_window_deiconify(window_);
  return {};
}

Window::Result GtkWebWindow::make_window_visible() {
  if (!window_) return std::unexpected(gone());
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Window::Result GtkWebWindow::give_window_focus() {
  if (!window_) return std::unexpected(gone());
  // Without a timestamp the toolkit offers the time of our own last input, which a
  // window manager that prevents focus stealing takes as older than the user's latest
  // action elsewhere; the request comes from a new start now, so it carries now.
  guint32 now = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_)); surface && GDK_IS_X11_WINDOW(surface))
    now = gdk_x11_get_server_time(surface);
#endif
  gtk_window_present_with_time(window_, now);
  return {};
}

Window::Result GtkWebWindow::set_decorations(bool on) {
  if (!window_) return std::unexpected(gone());
  gtk_window_set_decorated(window_, on);
  return {};
}

Window::Result GtkWebWindow::set_outer_position(PhysicalPosition position) {
  if (!window_) return std::unexpected(gone());
  centre_when_mapped_ = false;
  last_position_ = position;
  gtk_window_move(window_, position.x / scale(), position.y / scale());
  return {};
}

Window::Result GtkWebWindow::set_inner_size(PhysicalSize size) {
  if (!window_) return std::unexpected(gone());
  // The toolkit takes no zero side: the smallest it allows stands for it.
  const int width = std::max(1, static_cast<int>(std::min<std::uint32_t>(size.width, INT_MAX)) / scale());
  const int height = std::max(1, static_cast<int>(std::min<std::uint32_t>(size.height, INT_MAX)) / scale());
  last_size_ = size;
  gtk_window_resize(window_, width, height);
  return {};
}

Window::Result GtkWebWindow::maximize() {
  if (!window_) return std::unexpected(gone());
  // A maximized window is not centred at its first appearance.
  centre_when_mapped_ = false;
  gtk_window_maximize(window_);
  return {};
}

Window::Result GtkWebWindow::set_fullscreen(bool on) {
  if (!window_) return std::unexpected(gone());
  if (on) centre_when_mapped_ = false;
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
  return {};
}

Window::Query<std::vector<MonitorArea>> GtkWebWindow::available_monitors() const {
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (!display) return std::unexpected(FrameworkError(FrameworkError::Kind::platform, "no display"));
  std::vector<MonitorArea> monitors;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int factor = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({area.x * factor, area.y * factor, static_cast<std::uint32_t>(area.width * factor),
                        static_cast<std::uint32_t>(area.height * factor)});
  }
  return monitors;
}

void GtkWebWindow::subscribe_window_events(WindowEventCallback callback) { listeners_.push_back(std::move(callback)); }

}  // namespace framework::gtk