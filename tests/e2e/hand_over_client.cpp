// Starts like the client, then ends the way the update flow does, when the test asks
// by creating a file in <folder>:
//   hand_over_client restart <folder>
//       "go" in <folder>: restarts the application (the same executable and arguments).
//   hand_over_client hand-over <folder> <program>
//       "go": the pre-exit clean-up, then starts <program> as an installer would be,
//       while this process still runs; "end": ends the process with exit code 0.
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "framework/application.hpp"
#include "framework/failure_report.hpp"
#include "manifest/application_manifest.hpp"
#include "shell/launch.hpp"

extern char** environ;

namespace {

std::string mode;
std::filesystem::path folder;
std::string program;

void wait_for_file(const char* name) {
  const auto file = folder / name;
  while (!std::filesystem::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::filesystem::remove(file);
}

std::expected<void, framework::FrameworkError> prepare_and_wait(const framework::ApplicationHandle& app) {
  auto opened = oltrevan::prepare_shell(app);
  app.spawn_background_task([app = app.clone_application_handle()] {
    wait_for_file("go");
    if (mode == "restart") app.restart_application();
    app.clean_up_before_exit();
    pid_t child = 0;
    char* arguments[] = {program.data(), nullptr};
    posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    wait_for_file("end");
    app.end_process(0);
  });
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  framework::install_failure_reports();
  framework::record_command_line(argc, argv);
  if (argc < 3) return 2;
  mode = argv[1];
  folder = argv[2];
  if (argc > 3) program = argv[3];

  framework::ShellBuilder builder = framework::new_shell_builder();
  oltrevan::register_shell_components(builder);
  builder.set_setup_hook(prepare_and_wait);
  oltrevan::run_application(std::move(builder),
                            oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table()));
}
