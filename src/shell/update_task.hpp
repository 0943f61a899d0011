// The background update routine: check for a newer version, ask the user, install it
// on consent and restart. Failures come back as the update component's error.
#pragma once
#include <cstdio>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "components/updater/available_update.hpp"
#include "framework/application.hpp"
#include "support/one_shot_channel.hpp"

namespace oltrevan {

// The user's answer to the update prompt: true to update now.
using UpdateConsent = bool;
// Carries the consent from the prompt's answer to the waiting task. Closed when the
// prompt goes away unanswered or is never shown.
using ConsentSender = support::OneShotSender<UpdateConsent>;
using ConsentReceiver = support::OneShotReceiver<UpdateConsent>;
inline std::pair<ConsentSender, ConsentReceiver> make_consent_channel() {
  return support::make_one_shot_channel<UpdateConsent>();
}

inline constexpr std::string_view update_prompt_title = "Atualização disponível";
inline constexpr std::string_view update_now_label = "Atualizar agora";
inline constexpr std::string_view update_later_label = "Depois";

// The prompt's message for an offered `new_version` while `current_version` runs.
std::string update_prompt_message(std::string_view new_version, std::string_view current_version);

// The one line a failed update run leaves on the error stream, line feed included.
// The text may carry a server's words (a manifest member name, a reason phrase), so
// its control characters are written escaped: \n, \r, \t, else \xHH.
std::string update_failure_line(std::string_view display_text);
// Writes the failure line to `stream` in one piece under the stream's lock, so it is
// never interleaved with other output.
void print_update_failure(std::string_view display_text, std::FILE* stream = stderr);

// The platform steps the routine drives, in the order it calls them.
struct UpdateSteps {
  // Makes the update client, asks the endpoint, releases the client: none when no
  // newer version is offered.
  std::function<std::expected<std::optional<components::AvailableUpdate>, components::UpdateError>()>
      check_for_newer_version;
  // Shows the prompt with `message` without waiting for it; its answer goes into the
  // sender. When the prompt cannot be shown the sender is released, closing the channel.
  std::function<void(std::string message, ConsentSender answer)> ask_for_consent;
  // On success it normally does not return: the installer has taken over.
  std::function<std::expected<void, components::UpdateError>(const components::AvailableUpdate&)>
      fetch_and_apply_update;
  std::function<void()> restart_application;
};

// Check, ask, install on consent, restart. A declined, closed or unshown prompt is a
// quiet success.
std::expected<void, components::UpdateError> offer_update_with(const UpdateSteps& steps);

// Shows the update prompt with `message` from the event-loop thread and returns at
// once; the user's answer goes into `answer`. When the event loop is gone the prompt
// is never shown and `answer` is released, closing the channel.
void ask_for_update_consent(const framework::ApplicationHandle& app, std::string message, ConsentSender answer);

// The routine bound to the application's update and prompt components and to the
// framework's restart.
std::expected<void, components::UpdateError> offer_update(framework::ApplicationHandle app);

// The body of the background update task: offers the update and writes the failure
// line when that fails.
void run_update_task(framework::ApplicationHandle app);

}  // namespace oltrevan
