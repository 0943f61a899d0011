// The program's start-up: registers the platform components, builds the manifest on
// its own thread, builds the application and runs it; once it runs, the setup hook
// starts the update task and opens the main window.
#pragma once
#include <cstddef>
#include <expected>
#include <string_view>

#include "framework/application.hpp"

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

}  // namespace oltrevan
