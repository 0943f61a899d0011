/*
 * Builds FrameworkError's debug text as the kind's name followed by the quoted message, e.g.
 * EventLoop("...").
 */
#include "framework/error.hpp"

namespace framework {
namespace {

std::string_view kind_name(FrameworkError::Kind kind) {
  switch (kind) {
    case FrameworkError::Kind::event_loop: return "EventLoop";
    case FrameworkError::Kind::component_setup: return "ComponentSetup";
    case FrameworkError::Kind::window_creation: return "WindowCreation";
    case FrameworkError::Kind::window_request: return "WindowRequest";
    case FrameworkError::Kind::setup_hook: return "SetupHook";
    case FrameworkError::Kind::platform: return "Platform";
  }
  // Reached only for a value outside the listed kinds, such as one cast from an integer.
  return "Unknown";
}

}  // namespace

std::string FrameworkError::debug_text() const {
  return std::string(kind_name(kind_)) + "(\"" + message_ + "\")";
}

}  // namespace framework
