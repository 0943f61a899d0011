// The shell: the program's own start-up, main window, navigation policy, activation
// of the running instance, and the background update task.
#pragma once
#include <cstddef>
#include <expected>
#include <string_view>

#include "components/single_instance/instance_guard.hpp"
#include "framework/application.hpp"
#include "support/web_address.hpp"

namespace oltrevan {

// The whole start-up: registers the six components, builds the manifest on its own
// thread, builds the application and runs its event loop. Does not return.
[[noreturn]] void launch_shell();

// The thread the manifest is built on. Linux keeps only 15 bytes of a thread's name;
// the framework keeps all 32 for its failure reports.
inline constexpr std::string_view manifest_thread_name = "creating generated app's context";
inline constexpr std::size_t manifest_thread_stack_size = 8 * 1024 * 1024;

// Appends the six platform components to `builder` in their fixed order.
void register_shell_components(framework::ShellBuilder& builder);

// Builds the application and runs its event loop; does not return. A failed build
// ends the process with "erro ao iniciar o aplicativo" and the error's debug text.
[[noreturn]] void run_application(framework::ShellBuilder builder, framework::ApplicationManifest manifest);

// The setup hook: starts the update task, then opens the main window.
std::expected<void, framework::FrameworkError> prepare_shell(const framework::ApplicationHandle& app);

// Decides one top-level navigation of the main window: true stays in the window;
// false cancels it, after handing the address to the system's default handler.
bool navigation_guard(const framework::ApplicationHandle& app, const support::WebAddress& address);
// The consuming form: decides like navigation_guard, then releases the handle.
bool navigation_guard_once(framework::ApplicationHandle app, const support::WebAddress& address);

// A later instance asked for the running one: bring the main window back.
void activate_main_window(const framework::ApplicationHandle& app, components::ActivationRequest request);
// The consuming form: activates like activate_main_window, then releases both.
void activate_main_window_once(framework::ApplicationHandle app, components::ActivationRequest request);

// The body of the background update task.
void run_update_task(framework::ApplicationHandle app);

}  // namespace oltrevan
