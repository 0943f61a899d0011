// Checks for, downloads, verifies and installs signed updates. Its settings come from
// the manifest's "updater" entry and are checked once, when the component starts.
// The updater's public face: what a program uses of it is declared here or in the two
// headers this one brings, the check and the installation.
#pragma once
#include <expected>
#include <optional>

#include "components/updater/available_update.hpp"
#include "components/updater/check/update_check.hpp"
#include "components/updater/install/update_installation.hpp"
#include "framework/application.hpp"
#include "support/text_error.hpp"

namespace components {

class UpdateService final : public framework::Component {
 public:
  // `extra_certificate_authorities`: a PEM file the update requests trust as well
  // (test builds); empty for the system's trust only.
  explicit UpdateService(std::string extra_certificate_authorities = {})
      : extra_certificate_authorities_(std::move(extra_certificate_authorities)) {}

  std::string_view registry_name() const override { return "updater"; }

  // Reads and checks the settings entry; a failure stops the application's build with
  // a text that names the entry and the cause.
  std::expected<void, support::TextError> start(const framework::ApplicationHandle& app,
                                                const nlohmann::json* settings) override;

  // The settings as checked at start; none before a successful start.
  const std::optional<UpdaterSettings>& settings() const { return settings_; }
  const std::string& extra_certificate_authorities() const { return extra_certificate_authorities_; }

 private:
  std::optional<UpdaterSettings> settings_;
  std::string extra_certificate_authorities_;
};

// The update client for one run: this component's settings, the name and version of
// the application's package information, the recorded command line without the
// program path as relaunch arguments, and a before-exit hook that runs the
// framework's pre-exit clean-up on its own copy of `app`; its requests name themselves
// `user_agent`.
std::expected<UpdateClient, UpdateError> make_update_client(const framework::ApplicationHandle& app,
                                                            std::string user_agent);

}  // namespace components
