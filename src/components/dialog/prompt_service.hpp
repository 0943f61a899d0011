// Native message prompts with one or two labelled buttons, answered through a callback.
#pragma once
#include <functional>
#include <string>

#include "framework/application.hpp"
#include "framework/message_prompt.hpp"
#include "support/text_error.hpp"

namespace components {

// A prompt being described: it starts from the service's defaults and is then changed.
class PromptDescription {
 public:
  // `message` under `default_title`, information level, one OK button, no owner window.
  static PromptDescription new_prompt_description(std::string default_title, std::string message);

  PromptDescription& assign_prompt_title(std::string title);
  // An OK/cancel pair with these labels, OK first.
  PromptDescription& assign_prompt_buttons(std::string ok_label, std::string cancel_label);

  framework::MessagePrompt take_prompt() && { return std::move(prompt_); }

 private:
  explicit PromptDescription(framework::MessagePrompt prompt) : prompt_(std::move(prompt)) {}
  framework::MessagePrompt prompt_;
};

// Gets true only when the user chose the OK button, false for any other answer.
using ConfirmationCallback = std::move_only_function<void(bool)>;

// True only for the OK (or Yes) answer; cancelling, closing or anything else is false.
bool confirms(framework::PromptAnswer answer);

class PromptService final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "dialog"; }
  // Its default alert/confirm script (prompt_script.hpp).
  std::vector<std::string> page_scripts() const override;

  // Remembers the application's name (its package information) as the default title.
  std::expected<void, support::TextError> start(const framework::ApplicationHandle& app,
                                                const nlohmann::json* settings) override;

  PromptDescription new_prompt_description(std::string message) const;

  // Call on the event-loop thread. Returns at once; the prompt stays up without
  // blocking the event loop, and `on_answer` runs once when the user has answered.
  // A prompt that goes away unanswered (the event loop ended) releases it unrun.
  void show_confirmation_prompt(PromptDescription description, ConfirmationCallback on_answer) const;

 private:
  std::string default_title_;
};

}  // namespace components
