#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
#include <optional>
#include <thread>

#include "framework/application_state.hpp"
#include "framework/backend.hpp"
#include "framework/gtk/web_context_gtk.hpp"
#include "framework/gtk/window_gtk.hpp"

namespace framework {
namespace {

using Call = std::function<void()>;

gboolean run_call(gpointer data) {
  (*static_cast<Call*>(data))();
  return G_SOURCE_REMOVE;
}

void release_call(gpointer data) { delete static_cast<Call*>(data); }

class GtkBackend final : public Backend {
 public:
  GtkBackend(ApplicationState& state, gtk::ProfileDirectories profile, std::shared_ptr<const AssetProvider> assets)
      : state_(state), profile_(std::move(profile)), assets_(std::move(assets)) {}

  bool post(Call call) override {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    g_idle_add_full(G_PRIORITY_DEFAULT, run_call, new Call(std::move(call)), release_call);
    return true;
  }

  bool on_event_loop_thread() const override { return std::this_thread::get_id() == loop_thread_; }

  std::expected<std::unique_ptr<Window>, FrameworkError> create_window(const ApplicationHandle& app,
                                                                       WindowDescription description) override {
    // Forgetting the window destroys the object, so it waits until the toolkit has
    // finished with the destroyed toplevel.
    auto engine = web_engine();
    if (!engine) return std::unexpected(engine.error());
    return std::make_unique<gtk::GtkWebWindow>(app, (*engine)->context, *(*engine)->decisions, std::move(description),
                                               [this](gtk::GtkWebWindow& window) {
                                                 post([this, gone = &window] {
                                                   if (!state_.forget_window(*gone)) quit();
                                                 });
                                               });
  }

  void finish_window_creation(Window& window) override { static_cast<gtk::GtkWebWindow&>(window).finish_creation(); }

  void run(Call on_ready) override {
    g_idle_add_full(G_PRIORITY_HIGH, run_call, new Call(std::move(on_ready)), release_call);
    gtk_main();
    std::lock_guard lock(mutex_);
    ended_ = true;
  }

 private:
  // Ends the running loop after the current dispatch: the last window has gone.
  static void quit() {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // The web engine's context with the persistent profile, the asset scheme and the
  // navigation decisions, shared by every window. Made with the first window: opening
  // the profile starts the engine's processes, which a process that never shows a
  // window (a later instance) must not start.
  std::expected<gtk::WebEngine*, FrameworkError> web_engine() {
    if (!engine_) {
      auto made = gtk::make_web_context(profile_, assets_);
      if (!made) return std::unexpected(made.error());
      engine_.emplace(std::move(*made));
    }
    return &*engine_;
  }

  ApplicationState& state_;
  const gtk::ProfileDirectories profile_;
  const std::shared_ptr<const AssetProvider> assets_;
  std::optional<gtk::WebEngine> engine_;
  std::mutex mutex_;
  bool ended_ = false;
  const std::thread::id loop_thread_ = std::this_thread::get_id();
};

}  // namespace

std::expected<std::unique_ptr<Backend>, FrameworkError> make_system_backend(const ApplicationHandle& app) {
  const ApplicationManifest& manifest = app.manifest();
  if (!manifest.package_information.package_name.empty())
    g_set_prgname(manifest.package_information.package_name.c_str());
  if (!manifest.configuration.product_name.empty()) g_set_application_name(manifest.configuration.product_name.c_str());
  // The X11 backend first (XWayland on a Wayland session): there a window's place can
  // be read and set, so it comes back where it was left. Without an X server, Wayland:
  // sizes and states are still remembered there, places are the compositor's.
  gdk_set_allowed_backends("x11,wayland");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::event_loop,
                       std::string("failed to initialize GTK: cannot open display ") + (display ? display : "(none)")));
  }
  // The built-in: the web engine's profile and the asset scheme, opened with the first window.
  return std::make_unique<GtkBackend>(app.state(), gtk::profile_directories(manifest.configuration.identifier),
                                      manifest.assets);
}

}  // namespace framework
