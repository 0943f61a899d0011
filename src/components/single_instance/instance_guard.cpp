#include "components/single_instance/instance_guard.hpp"

#include <variant>

#include "components/single_instance/instance_claim.hpp"

namespace components {

InstanceGuard::InstanceGuard(ActivationCallback on_activation) : on_activation_(std::move(on_activation)) {}

InstanceGuard::~InstanceGuard() = default;

std::expected<void, support::TextError> InstanceGuard::start_before_event_loop(
    const framework::ApplicationHandle& app) {
  InstanceClaim claim = claim_instance(app.manifest().configuration.identifier);

  if (const auto* later = std::get_if<LaterInstance>(&claim)) {
    hand_over_to_first_instance(*later, activation_tag,
                                encode_activation_payload(current_working_directory(), app.command_line()));
    app.clean_up_before_exit();
    app.end_process(0);
  }

  if (auto* first = std::get_if<std::unique_ptr<FirstInstanceHold>>(&claim)) hold_ = std::move(*first);
  return {};
}

std::expected<void, support::TextError> InstanceGuard::start(const framework::ApplicationHandle& app,
                                                             const nlohmann::json*) {
  if (hold_)
    hold_->receive_activations(
        [this, app = app.clone_application_handle()](std::uint64_t tag, std::string_view payload) {
          // A message of neither form is answered and otherwise ignored.
          if (auto request = decode_activation_payload(tag, payload)) on_activation_(app, std::move(*request));
        });
  return {};
}

void InstanceGuard::before_exit() {
  if (hold_) hold_->release();
}

void InstanceGuard::exit_called_off() {
  // Should another start have claimed the session meanwhile, it is the first instance
  // now and this one goes on without the claim.
  if (hold_) (void)hold_->take_back();
}

}  // namespace components
