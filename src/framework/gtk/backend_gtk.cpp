#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <mutex>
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
  GtkBackend(ApplicationState& state, gtk::WebEngine engine) : state_(state), engine_(std::move(engine)) {}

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
    return std::make_unique<gtk::GtkWebWindow>(app, engine_.context, *engine_.navigations, std::move(description),
                                               [this](gtk::GtkWebWindow& window) {
                                                 post([this, gone = &window] {
                                                   if (!state_.forget_window(*gone)) quit();
                                                 });
                                               });
  }

  void run(Call on_ready) override {
    g_idle_add_full(G_PRIORITY_HIGH, run_call, new Call(std::move(on_ready)), release_call);
    gtk_main();
    std::lock_guard lock(mutex_);
    ended_ = true;
  }

  void quit() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 private:
  ApplicationState& state_;
  gtk::WebEngine engine_;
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
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::event_loop,
                       std::string("failed to initialize GTK: cannot open display ") + (display ? display : "(none)")));
  }
  // The built-in: the web engine's context with the persistent profile and the asset
  // scheme, shared by every window.
  auto engine = gtk::make_web_context(gtk::profile_directories(manifest.configuration.identifier), manifest.assets);
  if (!engine) return std::unexpected(engine.error());
  return std::make_unique<GtkBackend>(app.state(), std::move(*engine));
}

}  // namespace framework
