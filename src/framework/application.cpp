// Placeholder until the GTK backend lands.
#include "framework/application.hpp"

#include "framework/failure_report.hpp"

namespace framework {

namespace {
[[noreturn]] void missing(const char* what) { abort_with_message("not implemented", what); }
}  // namespace

const ApplicationManifest& ApplicationHandle::manifest() const { missing("manifest"); }
const std::vector<std::string>& ApplicationHandle::command_line() const { missing("command_line"); }
const std::array<unsigned char, 16>& ApplicationHandle::channel_key() const { missing("channel_key"); }
const std::vector<std::unique_ptr<Component>>& ApplicationHandle::components() const { missing("components"); }
Component* ApplicationHandle::find_component(std::string_view) const { missing("find_component"); }
Window* ApplicationHandle::find_window_by_label(std::string_view) const { missing("find_window_by_label"); }
std::expected<Window*, FrameworkError> ApplicationHandle::create_described_window(WindowDescription) const {
  missing("create_described_window");
}
std::expected<void, FrameworkError> ApplicationHandle::post_to_ui_thread(std::function<void()>) const {
  missing("post_to_ui_thread");
}
void ApplicationHandle::spawn_background_task(std::function<void()>) const { missing("spawn_background_task"); }
void ApplicationHandle::clean_up_before_exit() const { missing("clean_up_before_exit"); }
void ApplicationHandle::end_process(int) const { missing("end_process"); }
void ApplicationHandle::restart_application() const { missing("restart_application"); }
void ApplicationHandle::missing_component(const char* type_name) { abort_with_message("component not registered", type_name); }

void ShellBuilder::add_component(std::unique_ptr<Component> component) { components_.push_back(std::move(component)); }
void ShellBuilder::set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
ShellBuilder new_shell_builder() { return ShellBuilder(); }
void record_command_line(int, char**) {}
std::expected<Application, FrameworkError> build_application(ShellBuilder, ApplicationManifest) {
  missing("build_application");
}
void enter_event_loop(Application) { missing("enter_event_loop"); }

}  // namespace framework
