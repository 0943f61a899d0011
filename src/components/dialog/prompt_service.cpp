#include "components/dialog/prompt_service.hpp"

namespace components {

PromptDescription PromptDescription::new_prompt_description(std::string default_title, std::string message) {
  framework::MessagePrompt prompt;
  prompt.title = std::move(default_title);
  prompt.message = std::move(message);
  return PromptDescription(std::move(prompt));
}

PromptDescription& PromptDescription::assign_prompt_title(std::string title) {
  prompt_.title = std::move(title);
  return *this;
}

PromptDescription& PromptDescription::assign_prompt_buttons(std::string ok_label, std::string cancel_label) {
  prompt_.accept_label = std::move(ok_label);
  prompt_.decline_label = std::move(cancel_label);
  return *this;
}

bool confirms(framework::PromptAnswer answer) { return answer == framework::PromptAnswer::accepted; }

std::expected<void, support::TextError> PromptService::start(const framework::ApplicationHandle& app,
                                                             const nlohmann::json*) {
  default_title_ = app.manifest().package_information.name;
  return {};
}

PromptDescription PromptService::new_prompt_description(std::string message) const {
  return PromptDescription::new_prompt_description(default_title_, std::move(message));
}

void PromptService::show_confirmation_prompt(PromptDescription description, ConfirmationCallback on_answer) const {
  framework::show_message_prompt(std::move(description).take_prompt(),
                                 [on_answer = std::move(on_answer)](framework::PromptAnswer answer) mutable {
                                   if (on_answer) on_answer(confirms(answer));
                                 });
}

}  // namespace components
