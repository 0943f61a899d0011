#include "shell/launch.hpp"

#include "components/dialog/prompt_service.hpp"
#include "components/opener/system_launcher.hpp"
#include "components/process/process_control.hpp"
#include "components/updater/update_service.hpp"
#include "components/window_state/geometry_memory.hpp"
#include "framework/failure_report.hpp"
#include "framework/threads.hpp"
#include "maker_values.hpp"
#include "manifest/application_manifest.hpp"
#include "manifest/asset_table.hpp"
#include "shell/navigation_allowlist.hpp"
#include "shell/update_task.hpp"

namespace oltrevan {

namespace {

constexpr std::string_view main_window_label = "main";
constexpr framework::LogicalSize main_window_size{1440.0, 900.0};
constexpr framework::LogicalSize main_window_min_size{1024.0, 640.0};

}  // namespace

void launch_shell() {
  framework::ShellBuilder builder = framework::new_shell_builder();
  register_shell_components(builder);
  builder.set_setup_hook(prepare_shell);

  auto manifest_thread = framework::start_named_thread(
      std::string(manifest_thread_name), manifest_thread_stack_size,
      [assets = manifest::asset_table()] { return manifest::build_application_manifest(assets); });
  if (!manifest_thread)
    framework::abort_with_message("unable to create thread with 8MiB stack", manifest_thread.error().message());
  framework::ApplicationManifest manifest = std::move(*manifest_thread).wait_for_thread();

  run_application(std::move(builder), std::move(manifest));
}

void register_shell_components(framework::ShellBuilder& builder) {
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

std::expected<void, framework::FrameworkError> prepare_shell(const framework::ApplicationHandle& app) {
  app.spawn_background_task(
      [task_app = app.clone_application_handle()]() mutable { run_update_task(std::move(task_app)); });
  framework::ApplicationHandle guard_app = app.clone_application_handle();

  auto start = support::parse_web_address(maker::start_address);
  if (!start) framework::abort_with_message("endereço inicial", start.error().description);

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
  if (!window) return std::unexpected(window.error());
  return {};
}

bool navigation_guard(const framework::ApplicationHandle& app, const support::WebAddress& address) {
  if (navigation_allowed(address)) return true;
  if (!may_hand_over(address)) return false;
  // Anywhere else belongs to the user's own programs. Whether the system could open it
  // changes nothing here: the window stays where it is and nobody is told.
  auto& launcher = app.component<components::SystemLauncher>();
  (void)launcher.open_url(address.href(), std::nullopt);
  return false;
}

bool navigation_guard_once(framework::ApplicationHandle app, const support::WebAddress& address) {
  const bool verdict = navigation_guard(app, address);
  // `app` is released as this returns.
  return verdict;
}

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

void run_update_task(framework::ApplicationHandle app) {
  auto offered = offer_update(std::move(app));
  if (!offered) print_update_failure(offered.error().text);
}

}  // namespace oltrevan
