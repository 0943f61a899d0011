#include "shell/activation.hpp"

#include "shell/main_window.hpp"

namespace oltrevan {

void activate_main_window(const framework::ApplicationHandle& app, components::ActivationRequest) {
  framework::Window* window = app.find_window_by_label(main_window_label);
  if (!window) return;
  // Each request is made whether or not the one before it failed; failures are dropped.
  (void)window->restore_from_minimized();
  (void)window->make_window_visible();
  (void)window->give_window_focus();
}

void activate_main_window_once(framework::ApplicationHandle app, components::ActivationRequest request) {
  activate_main_window(app, std::move(request));
}

}  // namespace oltrevan
