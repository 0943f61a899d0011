/*
 * Connects the updater to the application framework. start reads the component's settings entry
 * once and keeps the checked result. make_update_client combines that result with the
 * application's package data and exit hooks into the update client's inputs. It gives default
 * settings when start has not succeeded.
 */
#include "components/updater/update_service.hpp"

#include "components/updater/check/bundle_kind.hpp"
#include "components/updater/updater_settings.hpp"

namespace components {

std::expected<void, support::TextError> UpdateService::start(const framework::ApplicationHandle&,
                                                             const nlohmann::json* settings) {
  // A missing entry is read as JSON null, which read_updater_settings refuses because it is not an
  // object, so in practice the entry is required.
  auto checked = read_updater_settings(settings != nullptr ? *settings : nlohmann::json(nullptr));
  if (!checked) return std::unexpected("invalid `updater` settings: " + checked.error().display_text());
  settings_ = std::move(*checked);
  return {};
}

std::expected<UpdateClient, UpdateError> make_update_client(const framework::ApplicationHandle& app,
                                                            std::string user_agent) {
  const auto& service = app.component<UpdateService>();
  const auto& settings = service.settings();
  const auto& package = app.manifest().package_information;
  // Both hooks capture this cloned handle by value, because `app` is only a reference valid for
  // this call.
  framework::ApplicationHandle own_handle = app.clone_application_handle();
  UpdateClientInputs inputs{
      .settings = settings.value_or(UpdaterSettings{}),
      .app_name = package.name,
      .current_version = package.version,
      .command_line = app.command_line(),
      .before_exit = [own_handle] { own_handle.clean_up_before_exit(); },
      .exit_called_off = [own_handle] { own_handle.call_off_exit(); },
      .bundle_kind = std::nullopt,
      .extra_certificate_authorities = service.extra_certificate_authorities(),
      .user_agent = std::move(user_agent),
      .executable_path = {},
  };
  // bundle_kind stays empty when current_bundle_kind gives nothing.
  if (auto kind = current_bundle_kind()) inputs.bundle_kind = std::string(*kind);
  return make_update_client(std::move(inputs));
}

}  // namespace components
