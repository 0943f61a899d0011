/*
 * Installs failure reporting and records argc and argv first, then runs the shell launcher.
 */
#include "framework/failure_report.hpp"
#include "shell/launch.hpp"

namespace {
void program_main() { oltrevan::launch_shell(); }
}  // namespace

int main(int argc, char** argv) {
  framework::install_failure_reports();
  framework::record_command_line(argc, argv);
  program_main();
}
