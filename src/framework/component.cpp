/*
 * Default bodies for Component's optional steps: both start-up steps succeed doing nothing, and
 * run_command refuses every command with "command <name> not found".
 */
#include "framework/component.hpp"

namespace framework {

std::expected<void, support::TextError> Component::start_before_event_loop(const ApplicationHandle&) { return {}; }

std::expected<void, support::TextError> Component::start(const ApplicationHandle&, const nlohmann::json*) { return {}; }

CommandReply Component::run_command(std::string_view command, const nlohmann::json&) {
  return std::unexpected("command " + std::string(command) + " not found");
}

}  // namespace framework
