/*
 * Runs the update offer in the background. run_update_task calls offer_update, which binds
 * UpdateSteps to the update component, the prompt component and the framework's restart.
 * offer_update_with then drives those steps in order: check, ask, fetch and apply, restart. The
 * consent travels over a one-shot channel: the prompt is posted to the event-loop thread together
 * with the sender, and the task blocks on the receiver until an answer comes or the sender is
 * released. Errors from the check or the install end as one escaped line on the error stream; a
 * declined or unshown prompt is not an error.
 */
#include "shell/update_task.hpp"

#include <memory>

#include "components/dialog/prompt_service.hpp"
#include "components/updater/update_service.hpp"
#include "manifest/update_settings.hpp"
#include "support/stream_write.hpp"

namespace oltrevan {

namespace {

// The name stays fixed in the text, whatever the identity says.
constexpr std::string_view message_before_new_version = "A versão ";
constexpr std::string_view message_before_current_version = " do Oltrevan está disponível (você está na ";
constexpr std::string_view message_after_current_version =
    ").\n\nA atualização leva poucos segundos e o aplicativo reabre sozinho.";

constexpr std::string_view failure_line_start = "atualização: ";

}  // namespace

// With "1.4.0" and "1.3.2" the message begins "A versão 1.4.0 do Oltrevan está disponível (você
// está na 1.3.2)." followed by the closing sentence.
std::string update_prompt_message(std::string_view new_version, std::string_view current_version) {
  std::string message;
  // The exact total length is reserved, so the five appends never reallocate.
  message.reserve(message_before_new_version.size() + new_version.size() + message_before_current_version.size() +
                  current_version.size() + message_after_current_version.size());
  message.append(message_before_new_version)
      .append(new_version)
      .append(message_before_current_version)
      .append(current_version)
      .append(message_after_current_version);
  return message;
}

std::string update_failure_line(std::string_view display_text) {
  static constexpr char hex_digits[] = "0123456789ABCDEF";
  std::string line;
  // Sized for text with no escapes; each escaped byte grows the line further, by three bytes for
  // \xHH.
  line.reserve(failure_line_start.size() + display_text.size() + 1);
  line.append(failure_line_start);
  for (const char c : display_text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text survives; only C0 controls and DEL are
    // escaped.
    if (byte >= 0x20 && byte != 0x7F) {
      line.push_back(c);
    } else if (c == '\n') {
      line.append("\\n");
    } else if (c == '\r') {
      line.append("\\r");
    } else if (c == '\t') {
      line.append("\\t");
    } else {
      // For byte 0x1B, 0x1B >> 4 is 1 and 0x1B & 0xF is 11, giving "\x1B".
      line.append("\\x").push_back(hex_digits[byte >> 4]);
      line.push_back(hex_digits[byte & 0xF]);
    }
  }
  line.push_back('\n');
  return line;
}

void print_update_failure(std::string_view display_text, std::FILE* stream) {
  support::write_whole_under_lock(stream, update_failure_line(display_text));
}

std::expected<void, components::UpdateError> offer_update_with(const UpdateSteps& steps) {
  auto checked = steps.check_for_newer_version();
  if (!checked) return std::unexpected(std::move(checked.error()));
  // No newer version offered is a success without any prompt.
  if (!*checked) return {};
  components::AvailableUpdate update = std::move(**checked);

  // The first element is the sender, which goes to the prompt; the second is the receiver this
  // task waits on.
  auto [answer, consent] = make_consent_channel();
  steps.ask_for_consent(update_prompt_message(update.version, update.current_version), std::move(answer));

  // Declined, closed unanswered, or never shown: nothing more in this run.
  auto given = std::move(consent).wait();
  // An empty result means the channel closed with no answer; false means the user chose later.
  if (!given || !*given) return {};

  auto applied = steps.fetch_and_apply_update(update);
  if (!applied) return std::unexpected(std::move(applied.error()));
  // Reached only when installation succeeded yet returned instead of ending the process.
  steps.restart_application();
  return {};
}

void ask_for_update_consent(const framework::ApplicationHandle& app, std::string message, ConsentSender answer) {
  const components::PromptService& prompts = app.component<components::PromptService>();
  auto description = prompts.new_prompt_description(std::move(message));
  description.assign_prompt_title(std::string(update_prompt_title))
      .assign_prompt_buttons(std::string(update_now_label), std::string(update_later_label));

  // The posted call must be copyable; the prompt and the sender travel in one record
  // that is released with the call if the event loop refuses it.
  struct PendingPrompt {
    components::PromptDescription description;
    ConsentSender answer;
  };
  // A shared record lets the posted call stay copyable while it still holds the move-only
  // description and sender, which are moved out when the call runs.
  auto pending = std::make_shared<PendingPrompt>(std::move(description), std::move(answer));
  const framework::ApplicationHandle poster = app.clone_application_handle();
  auto posted = poster.post_to_ui_thread([&prompts, pending] {
    prompts.show_confirmation_prompt(std::move(pending->description),
                                     [answer = std::move(pending->answer)](bool consent) mutable {
                                       // A task that is gone no longer wants the answer.
                                       (void)std::move(answer).send(consent);
                                     });
  });
  // Refused: the event loop has ended, and the task ends quietly on the closed channel.
  (void)posted;
}

std::expected<void, components::UpdateError> offer_update(framework::ApplicationHandle app) {
  // The steps capture `app` by reference; they are all called inside offer_update_with below,
  // while `app` is still alive.
  const UpdateSteps steps{
      .check_for_newer_version =
          [&app]() -> std::expected<std::optional<components::AvailableUpdate>, components::UpdateError> {
        // The client lives only as long as the check.
        auto client = components::make_update_client(app, std::string(manifest::update_user_agent));
        if (!client) return std::unexpected(std::move(client.error()));
        return components::check_for_newer_version(*client);
      },
      .ask_for_consent =
          [&app](std::string message, ConsentSender answer) {
            ask_for_update_consent(app, std::move(message), std::move(answer));
          },
      .fetch_and_apply_update =
          [](const components::AvailableUpdate& update) { return components::fetch_and_apply_update(update); },
      // Reached only when the installation returned without ending the process.
      .restart_application = [&app] { app.restart_application(); },
  };
  return offer_update_with(steps);
}

void run_update_task(framework::ApplicationHandle app) {
  auto offered = offer_update(std::move(app));
  // Only check and install failures arrive here, written as one line to the error stream.
  if (!offered) print_update_failure(offered.error().display_text());
}

}  // namespace oltrevan
