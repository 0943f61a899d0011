// The framework's error value: a kind (which step of the framework failed), a display
// text for people, and a debug text naming both for the failure reports.
#pragma once
#include <string>
#include <string_view>

namespace framework {

class FrameworkError {
 public:
  enum class Kind {
    event_loop,       // the event loop could not be created or is gone
    component_setup,  // a registered component's start-up step failed
    window_creation,  // a window or its web view could not be created
    window_request,   // a request to an existing window failed
    setup_hook,       // the setup hook returned an error
    platform,         // any other failure of the platform beneath
  };

  FrameworkError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& display_text() const { return message_; }
  // Names the kind, then the message: what the failure reports print.
  std::string debug_text() const;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace framework
