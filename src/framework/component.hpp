// A platform component: registered with the builder under a registry name, started in
// registration order while the application is built.
#pragma once
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_error.hpp"

namespace framework {

class ApplicationHandle;
class Window;

// What a component answers to a page command it was allowed to receive.
using CommandReply = std::expected<nlohmann::json, support::TextError>;

class Component {
 public:
  virtual ~Component() = default;

  // The name the framework keeps the component under (and keys its permissions by).
  virtual std::string_view registry_name() const = 0;

  // An earlier start-up step, run once inside build_application in registration order
  // before the event loop is made, so before any display is opened: for a decision
  // that must not depend on one. An error stops the build like start's.
  virtual std::expected<void, support::TextError> start_before_event_loop(const ApplicationHandle& app);

  // The start-up step, run once inside build_application. `settings` is this
  // component's entry of the manifest's component settings, or null when it has none.
  // An error stops the build; its text names the cause.
  virtual std::expected<void, support::TextError> start(const ApplicationHandle& app, const nlohmann::json* settings);

  // Scripts injected into every page of every window, in registration order.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // Called on the event-loop thread as part of creating each window.
  virtual void window_created(Window&) {}

  // Called once on the event-loop thread when the event loop ends normally.
  virtual void event_loop_ending(const ApplicationHandle&) {}

  // Called by the framework's pre-exit clean-up, on whichever thread runs it and maybe
  // more than once: let go of what a process started next must be able to take.
  virtual void before_exit() {}

  // Called when an exit prepared by the pre-exit clean-up did not happen after all (an
  // installer that could not be started), on whichever thread calls it off: take back
  // what before_exit let go, so the application goes on as it was.
  virtual void exit_called_off() {}

  // A page command that the access rules allowed through (never, in this program).
  virtual CommandReply run_command(std::string_view command, const nlohmann::json& arguments);
};

// Finishes a component's description: construct it with its settings.
template <class C, class... Args>
std::unique_ptr<Component> make_component(Args&&... args) {
  return std::make_unique<C>(std::forward<Args>(args)...);
}

}  // namespace framework
