// Native message prompts: a titled message with labelled buttons, answered later
// through a callback, so neither the event loop nor the caller waits for the user.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace framework {

enum class MessageLevel { information, warning, error };

// How the user left the prompt. `accepted` is the OK (or Yes) button; `declined` the
// cancel (or No) button; `dismissed` closing the prompt without choosing.
enum class PromptAnswer { accepted, declined, dismissed, other };

struct MessagePrompt {
  std::string title;
  std::string message;
  MessageLevel level = MessageLevel::information;
  std::string accept_label = "OK";
  // With a label the prompt offers a second, cancelling button after the OK button.
  std::optional<std::string> decline_label;
};

using PromptAnswerCallback = std::move_only_function<void(PromptAnswer)>;

// Shows `prompt` as a top-level prompt owned by no window and returns at once. Call on
// the event-loop thread. `on_answer` runs once on that thread with the answer; when the
// prompt goes away without an answer (the event loop ends first), it is released unrun.
void show_message_prompt(MessagePrompt prompt, PromptAnswerCallback on_answer);

}  // namespace framework
