/*
 * Starts the program: launch_shell registers the platform components and the setup hook on a shell
 * builder, builds the application manifest on a named thread with an 8 MiB stack, waits for it,
 * then passes builder and manifest to run_application, which builds the application and enters its
 * event loop. Once the application runs, prepare_shell starts the background update task and opens
 * the main window with its navigation guard and credentials policy. A failure before the event
 * loop ends the process with a message; a failure to open the window is returned to the framework.
 */
#include "shell/launch.hpp"

#include "components/dialog/prompt_service.hpp"
#include "components/opener/system_launcher.hpp"
#include "components/process/process_control.hpp"
#include "components/single_instance/instance_guard.hpp"
#include "components/updater/update_service.hpp"
#include "components/window_state/geometry_memory.hpp"
#include "framework/failure_report.hpp"
#include "framework/threads.hpp"
#include "maker_values.hpp"
#include "manifest/application_manifest.hpp"
#include "manifest/asset_table.hpp"
#include "shell/activation.hpp"
#include "shell/main_window.hpp"
#include "shell/navigation_allowlist.hpp"
#include "shell/navigation_guard.hpp"
#include "shell/update_task.hpp"

namespace oltrevan {

void launch_shell() {
  framework::ShellBuilder builder = framework::new_shell_builder();
  register_shell_components(builder);
  // The hook is only stored here; the framework calls it once the application is built and
  // running.
  builder.set_setup_hook(prepare_shell);

  // The asset table is moved into the lambda by its init-capture, so the thread works on its own
  // value and not on this frame.
  auto manifest_thread = framework::start_named_thread(
      std::string(manifest_thread_name), manifest_thread_stack_size,
      [assets = manifest::asset_table()] { return manifest::build_application_manifest(assets); });
  if (!manifest_thread)
    framework::abort_with_message("unable to create thread with 8MiB stack", manifest_thread.error().message());
  // Blocks until the manifest thread finishes; the builder waits untouched meanwhile.
  framework::ApplicationManifest manifest = std::move(*manifest_thread).wait_for_thread();

  run_application(std::move(builder), std::move(manifest));
}

void register_shell_components(framework::ShellBuilder& builder) {
  // The instance guard is given activate_main_window, so a later start of the program brings the
  // running main window back.
  builder.add_component(framework::make_component<components::InstanceGuard>(activate_main_window));
  builder.add_component(framework::make_component<components::GeometryMemory>(components::GeometrySettings{}));
  builder.add_component(framework::make_component<components::SystemLauncher>());
  builder.add_component(
      framework::make_component<components::UpdateService>(std::string(oltrevan::maker::test_ca_bundle)));
  builder.add_component(framework::make_component<components::PromptService>());
  builder.add_component(framework::make_component<components::ProcessControl>());
}

void run_application(framework::ShellBuilder builder, framework::ApplicationManifest manifest) {
  auto application = framework::build_application(std::move(builder), std::move(manifest));
  if (!application) framework::abort_with_message("erro ao iniciar o aplicativo", application.error().debug_text());
  framework::enter_event_loop(std::move(*application));
}

// Each background user gets its own handle clone, because the task and the guard are used after
// this hook's borrowed handle is gone.
std::expected<void, framework::FrameworkError> prepare_shell(const framework::ApplicationHandle& app) {
  app.spawn_background_task(
      [task_app = app.clone_application_handle()]() mutable { run_update_task(std::move(task_app)); });
  framework::ApplicationHandle guard_app = app.clone_application_handle();

  auto start = support::parse_web_address(maker::start_address);
  // The start address is a build value, so failing to parse it ends the process instead of being
  // returned.
  if (!start) framework::abort_with_message("endereço inicial", start.error().display_text());

  auto description =
      framework::WindowDescription::new_window_description(std::string(main_window_label), std::move(*start));
  description.assign_window_title(std::string(manifest::display_name))
      .assign_inner_size(main_window_size)
      .assign_min_inner_size(main_window_min_size)
      .assign_centred()
      .attach_navigation_guard([guard_app = std::move(guard_app)](const support::WebAddress& address) {
        return navigation_guard(guard_app, address);
      })
      // Only the hosts the window may show may ask the user for credentials: a sign-in
      // dialog over the whole window in the words of a host from elsewhere (a frame,
      // an image...) would pass for the trading application's own.
      .attach_credentials_policy(navigation_allowed);
  auto window = app.create_described_window(std::move(description));
  // A window that cannot be created becomes the hook's error, handed back to the framework.
  if (!window) return std::unexpected(window.error());
  return {};
}

}  // namespace oltrevan
