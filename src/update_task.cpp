/*
 * Builds the Portuguese update prompt and failure lines, and runs one update offer.
 * offer_update_with calls the UpdateSteps in a fixed order: check, ask, wait for consent, apply,
 * restart. It returns success early when there is no newer version or no consent. It passes check
 * or apply errors through unchanged.
 */
#include "update_task.hpp"

#include <memory>

namespace oltrevan {

namespace {

// The name stays fixed in the text, whatever the identity says.
constexpr std::string_view message_before_new_version = "A versão ";
constexpr std::string_view message_before_current_version = " do Oltrevan está disponível (você está na ";
constexpr std::string_view message_after_current_version =
    ").\n\nA atualização leva poucos segundos e o aplicativo reabre sozinho.";

constexpr std::string_view failure_line_start = "atualização: ";

}  // namespace

std::string update_prompt_message(std::string_view new_version, std::string_view current_version) {
  std::string message;
  // Reserving the exact total lets the five appends fill one buffer without reallocating.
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
  std::string line;
  line.reserve(failure_line_start.size() + display_text.size() + 1);
  line.append(failure_line_start).append(display_text).push_back('\n');
  return line;
}

void print_update_failure(std::string_view display_text, std::FILE* stream) {
  const std::string line = update_failure_line(display_text);
  // Locking keeps the whole line together against other threads writing to the same stream, and
  // flushing before unlocking makes it appear at once.
  flockfile(stream);
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
  funlockfile(stream);
}

std::expected<void, components::UpdateError> offer_update_with(const UpdateSteps& steps) {
  auto checked = steps.check_for_newer_version();
  if (!checked) return std::unexpected(std::move(checked.error()));
  // An empty result means no newer version, which is success rather than an error.
  if (!*checked) return {};
  components::AvailableUpdate update = std::move(**checked);

  // ask_for_consent receives the answering end, and this function keeps the consent end and blocks
  // on it once the prompt is handed over.
  auto [answer, consent] = make_consent_channel();
  steps.ask_for_consent(update_prompt_message(update.version, update.current_version), std::move(answer));

  // Declined, closed unanswered, or never shown: nothing more in this run.
  auto given = std::move(consent).wait();
  if (!given || !*given) return {};

  auto applied = steps.fetch_and_apply_update(std::move(update));
  if (!applied) return std::unexpected(std::move(applied.error()));
  // The restart is reached only after a successful apply; an apply error returns without
  // restarting.
  steps.restart_application();
  return {};
}

}  // namespace oltrevan
