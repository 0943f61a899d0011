// One running instance per user session: a later start hands its request to the
// first instance and ends.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/single_instance/activation_message.hpp"
#include "framework/application.hpp"
#include "support/text_error.hpp"

namespace components {

class FirstInstanceHold;

// Runs on the first instance's event-loop thread, once for each later start; the
// later instance waits for it to return.
using ActivationCallback = std::function<void(const framework::ApplicationHandle&, ActivationRequest)>;

class InstanceGuard final : public framework::Component {
 public:
  explicit InstanceGuard(ActivationCallback on_activation);
  ~InstanceGuard() override;
  std::string_view registry_name() const override { return "single-instance"; }

  // Decides before any display is opened, so a start without one hands over too. In a
  // first instance: claims the user's session and returns. In a later instance: hands
  // the start over to the first (whether or not it is reached), runs the pre-exit
  // clean-up and ends the process with exit code 0; it never returns.
  std::expected<void, support::TextError> start_before_event_loop(const framework::ApplicationHandle& app) override;

  // In a first instance: starts receiving later starts.
  std::expected<void, support::TextError> start(const framework::ApplicationHandle& app,
                                                const nlohmann::json* settings) override;

  // Lets go of the claim, so that a process started from now on (a restart, an
  // installer's new copy) is a first instance.
  void before_exit() override;

  // The exit did not happen (an installer that could not start): claims the session
  // again, so this client is still the only one.
  void exit_called_off() override;

 private:
  ActivationCallback on_activation_;
  std::unique_ptr<FirstInstanceHold> hold_;
};

}  // namespace components
