#include "framework/gtk/window_gtk.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "framework/application_state.hpp"
#include "framework/gtk/command_channel_gtk.hpp"
#include "framework/gtk/page_scripts_gtk.hpp"
#include "framework/gtk/window_manager_state_gtk.hpp"
#include "framework/navigation/decision_records.hpp"
#include "support/web_address.hpp"

namespace framework::gtk {
namespace {

// What a window is sized to when its description gives no size, in logical pixels.
constexpr LogicalSize fallback_inner_size{800.0, 600.0};

int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

// Engine features a web view runs without. With "LinkPreconnect" on, the web process
// opens a connection to a link's host as soon as the link is clicked, before the
// navigation is decided: an address the window refuses would still be reached.
constexpr std::string_view features_turned_off[] = {"LinkPreconnect"};

void turn_off_engine_features(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (std::string_view name : features_turned_off)
      if (name == webkit_feature_get_identifier(feature)) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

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
    : label_(description.label()),
      navigation_(description.take_navigation_callback()),
      credentials_policy_(description.credentials_policy()),
      decisions_(decisions),
      on_gone_(std::move(on_gone)) {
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

  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  std::vector<std::string> page_scripts;
  for (const auto& component : app.components())
    for (std::string& source : component->page_scripts()) page_scripts.push_back(std::move(source));
  if (const auto& extra = app.manifest().component_scripts)
    page_scripts.insert(page_scripts.end(), extra->begin(), extra->end());
  page_scripts.push_back(install_command_channel(scripts, app));
  add_page_scripts(scripts, page_scripts);
  reports_.install(scripts);

  web_view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", scripts, nullptr));
  g_object_unref(scripts);
  turn_off_engine_features(webkit_web_view_get_settings(web_view_));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(web_view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(web_view_, "authenticate", G_CALLBACK(on_authenticate), this);
  decisions_.decide_for(web_view_, [this](std::string_view address) { return navigation_.decide_top_level(address); });

  own_load_pending_ = true;
  webkit_web_view_load_uri(web_view_, description.content().href().c_str());
  // The toplevel itself appears once the creating call is over (finish_creation).
  gtk_widget_show(GTK_WIDGET(web_view_));
}

void GtkWebWindow::finish_creation() {
  creating_ = false;
  if (window_ && !gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_widget_show(GTK_WIDGET(window_));
}

GtkWebWindow::~GtkWebWindow() {
  if (report_source_ != 0) g_source_remove(report_source_);
  if (web_view_) decisions_.forget(web_view_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(web_view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

gboolean GtkWebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkWebWindow*>(self)->emit(WindowCloseRequested{});
  return FALSE;  // go on and destroy the window
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (window->report_source_ != 0) g_source_remove(std::exchange(window->report_source_, 0));
  window->decisions_.forget(window->web_view_);
  window->window_ = nullptr;
  window->web_view_ = nullptr;
  window->navigation_.release();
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

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // The engine asks here about every frame's navigations alike. Those known to be
      // the top frame's (the window's own loads, a link followed or a form sent in the
      // top frame) are decided now: a refusal here leaves the page untouched, its own
      // requests still running. Every other navigation goes on, and if it is the top
      // frame's it is decided before its request is sent (DecisionChannel); the
      // page has then already stopped its loads, as for any navigation it starts.
      // Frames are never decided and never hand anything over. Whatever goes on waits
      // until the guard is known to run in every web process (go_on_when_guarded).
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string_view address = uri ? uri : "";
      const bool own_load = std::exchange(window->own_load_pending_, false);
      const bool top_level =
          window->reports_.take(address, webkit_navigation_action_get_navigation_type(action)) || own_load;
      if (top_level && !window->navigation_.decide_known_top_level(address)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return window->go_on_when_guarded(decision);
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Handled: no window opens.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return FALSE;
  }
  return FALSE;
}

gboolean GtkWebWindow::go_on_when_guarded(WebKitPolicyDecision* decision) {
  // Without the guard in a web process, nothing tells that process's top-level
  // requests apart or holds them back: nothing loads until every web process is
  // known to run it, and nothing at all once one is known not to.
  switch (decisions_.guard_state()) {
    case GuardPresence::State::present:
      return FALSE;
    case GuardPresence::State::missing:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case GuardPresence::State::pending:
      break;
  }
  g_object_ref(decision);
  decisions_.when_guard_settles([decision](bool present) {
    if (present)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    g_object_unref(decision);
  });
  return TRUE;
}

gboolean GtkWebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer) {
  // A refused navigation ends here, its request never sent: the window keeps its page
  // and shows no failure. Any other failure is the engine's to show.
  return failing_uri && failing_uri == refused_request_address ? TRUE : FALSE;
}

gboolean GtkWebWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The engine's own dialogs never show: the page scripts answer alert and confirm
  // first, and whatever still reaches the engine is answered here, as a user who
  // declines would. Leaving a page is not held up by it.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:  // unanswered: the page gets null
      break;
  }
  return TRUE;
}

gboolean GtkWebWindow::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  // The user's own proxy asking is no page's doing: the engine asks as usual.
  if (!window->credentials_policy_ || webkit_authentication_request_is_for_proxy(request)) return FALSE;
  WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request);
  gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  const auto address = support::parse_web_address(text ? text : "");
  g_free(text);
  if (origin) webkit_security_origin_unref(origin);
  if (address && window->credentials_policy_(*address)) return FALSE;
  // Handled as a user who declines would: nothing is shown, the server gets no
  // credentials, and its answer without them ends the load.
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void GtkWebWindow::emit(const WindowEvent& event) {
  for (const auto& listener : listeners_) listener(event);
}

int GtkWebWindow::scale() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1; }

FrameworkError GtkWebWindow::gone() const {
  return FrameworkError(FrameworkError::Kind::window_request, "the window `" + label_ + "` has been closed");
}

Window::Query<std::string> GtkWebWindow::title() const {
  if (!window_) return std::unexpected(gone());
  const char* text = gtk_window_get_title(window_);
  return std::string(text ? text : "");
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

Window::Query<double> GtkWebWindow::scale_factor() const {
  if (!window_) return std::unexpected(gone());
  return static_cast<double>(scale());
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

Window::Query<std::string> GtkWebWindow::current_address() const {
  if (!web_view_) return std::unexpected(gone());
  const char* uri = webkit_web_view_get_uri(web_view_);
  return std::string(uri ? uri : "");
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
