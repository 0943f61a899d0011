// What the running instance does when a later start asks for it: brings the main
// window back.
#pragma once
#include "components/single_instance/instance_guard.hpp"
#include "framework/application.hpp"

namespace oltrevan {

// A later instance asked for the running one: bring the main window back.
void activate_main_window(const framework::ApplicationHandle& app, components::ActivationRequest request);
// The consuming form: activates like activate_main_window, then releases both.
void activate_main_window_once(framework::ApplicationHandle app, components::ActivationRequest request);

}  // namespace oltrevan
