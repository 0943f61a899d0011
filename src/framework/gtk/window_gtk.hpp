// A framework window on GTK: the toplevel, which holds one web view (web_view_gtk.hpp).
// It keeps the window's title, icon, place, size and states, answers the window
// requests, and reports moves and resizes only when they are the user's own (or the
// window manager's of its own accord), never its answer to the program.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/application.hpp"
#include "framework/gtk/web_view_gtk.hpp"
#include "framework/navigation/decision_channel_gtk.hpp"

namespace framework::gtk {

class GtkWebWindow final : public Window {
 public:
  // Builds the toplevel and its web view from `description` and starts loading its
  // content; the toplevel appears at finish_creation. Its top-level navigations are
  // decided through `decisions`, which outlives the window. `on_gone` runs once,
  // from the event loop, after the toplevel has been destroyed.
  GtkWebWindow(const ApplicationHandle& app, WebKitWebContext* context, DecisionChannel& decisions,
               WindowDescription description, std::function<void(GtkWebWindow&)> on_gone);
  ~GtkWebWindow() override;

  const std::string& label() const override { return label_; }
  Query<PhysicalSize> inner_size() const override;
  Query<PhysicalPosition> outer_position() const override;
  Query<bool> is_maximized() const override;
  Query<bool> is_minimized() const override;
  Query<bool> is_visible() const override;
  Query<bool> is_decorated() const override;
  Query<bool> is_fullscreen() const override;
  Result restore_from_minimized() override;
  Result make_window_visible() override;
  Result give_window_focus() override;
  Result set_decorations(bool on) override;
  Result set_outer_position(PhysicalPosition position) override;
  Result set_inner_size(PhysicalSize size) override;
  Result maximize() override;
  Result set_fullscreen(bool on) override;
  Query<std::vector<MonitorArea>> available_monitors() const override;
  void subscribe_window_events(WindowEventCallback callback) override;

  // The end of the creating call: shows the window unless something already has.
  void finish_creation();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean report_geometry(gpointer self);

  void emit(const WindowEvent& event);
  void schedule_report();
  // Makes the pending report, if any, now.
  void deliver_pending_report();
  void centre_frame();
  // Whether the toolkit knows the window as maximized or full screen.
  bool holds_state() const;
  // Takes the present place and size as already reported.
  void take_in_geometry();
  int scale() const;
  FrameworkError gone() const;

  std::string label_;
  GtkWindow* window_ = nullptr;
  // Made once the toplevel is, in the constructor; held until the window goes.
  std::optional<GtkWebView> view_;
  GdkWindowState state_{};
  // Centring waits for the window manager's frame, unless the window is placed first.
  bool centre_when_mapped_ = false;
  // Until the creating call ends the window counts as shown.
  bool creating_ = true;
  // Whether the window manager has placed the window (it has been mapped).
  bool placed_ = false;
  // Whether the window was maximized or full screen at the last report.
  bool in_state_ = false;
  // The pending report of a move or resize, 0 when none.
  guint report_source_ = 0;
  std::vector<WindowEventCallback> listeners_;
  PhysicalPosition last_position_{};
  PhysicalSize last_size_{};
  std::function<void(GtkWebWindow&)> on_gone_;
};

}  // namespace framework::gtk
