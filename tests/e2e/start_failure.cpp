// Starts like the client, then fails on purpose, for the start-up failure tests:
//   start_failure component   a registered component's start-up step fails
//   start_failure hook        the setup hook fails to create its window
#include <string_view>

#include "framework/application.hpp"
#include "framework/failure_report.hpp"
#include "manifest/application_manifest.hpp"
#include "shell/launch.hpp"

namespace {

class BrokenComponent final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "broken-part"; }
  std::expected<void, support::TextError> start(const framework::ApplicationHandle&, const nlohmann::json*) override {
    return std::unexpected(std::string("the part could not start"));
  }
};

// Opens the main window, then asks for a second window under the same label.
std::expected<void, framework::FrameworkError> open_twice(const framework::ApplicationHandle& app) {
  if (auto opened = oltrevan::prepare_shell(app); !opened) return opened;
  return oltrevan::prepare_shell(app);
}

}  // namespace

int main(int argc, char** argv) {
  framework::install_failure_reports();
  framework::record_command_line(argc, argv);
  const std::string_view mode = argc > 1 ? argv[1] : "";

  framework::ShellBuilder builder = framework::new_shell_builder();
  oltrevan::register_shell_components(builder);
  if (mode == "component") builder.add_component(framework::make_component<BrokenComponent>());
  builder.set_setup_hook(mode == "hook" ? open_twice : oltrevan::prepare_shell);
  oltrevan::run_application(std::move(builder),
                            oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table()));
}
