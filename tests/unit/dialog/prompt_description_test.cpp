/*
 * Checks what a PromptDescription builds. A new description has fixed defaults, and the title and
 * button setters chain and leave the message and level as they were. Only one answer counts as a
 * confirmation. A PromptService started inside a TestApplication titles its prompts with the
 * manifest's package name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "components/dialog/prompt_service.hpp"
#include "framework/testing.hpp"

namespace {

using components::PromptDescription;
using framework::MessageLevel;
using framework::PromptAnswer;

TEST(PromptDescription, StartsAsAnInformationMessageUnderTheDefaultTitleWithOneOkButton) {
  auto description = PromptDescription::new_prompt_description("Oltrevan", "Mensagem");
  const framework::MessagePrompt prompt = std::move(description).take_prompt();
  EXPECT_EQ(prompt.title, "Oltrevan");
  EXPECT_EQ(prompt.message, "Mensagem");
  // The level is not an argument of new_prompt_description, so information is the built-in
  // default, and a single accept button is the default button set.
  EXPECT_EQ(prompt.level, MessageLevel::information);
  EXPECT_EQ(prompt.accept_label, "OK");
  EXPECT_FALSE(prompt.decline_label.has_value());
}

TEST(PromptDescription, TakesTheAssignedTitleAndButtonPairAndKeepsItsLevel) {
  auto description = PromptDescription::new_prompt_description("Oltrevan", "Mensagem");
  // Each setter returns the description, so the calls chain; assign_prompt_buttons fills both
  // labels, turning the one-button default into an accept/decline pair.
  description.assign_prompt_title("Atualização disponível").assign_prompt_buttons("Atualizar agora", "Depois");
  const framework::MessagePrompt prompt = std::move(description).take_prompt();
  EXPECT_EQ(prompt.title, "Atualização disponível");
  EXPECT_EQ(prompt.message, "Mensagem");
  EXPECT_EQ(prompt.level, MessageLevel::information);
  EXPECT_EQ(prompt.accept_label, "Atualizar agora");
  EXPECT_EQ(prompt.decline_label, "Depois");
}

struct AnswerCase {
  PromptAnswer answer;
  bool confirmed;
};

class PromptAnswers : public testing::TestWithParam<AnswerCase> {};

// Each instance pairs one PromptAnswer with its expected result: only accepted maps to true, and
// declined, dismissed and other all map to false.
TEST_P(PromptAnswers, ConfirmOnlyThroughTheOkButton) {
  EXPECT_EQ(components::confirms(GetParam().answer), GetParam().confirmed);
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, PromptAnswers,
                         testing::Values(AnswerCase{PromptAnswer::accepted, true},
                                         AnswerCase{PromptAnswer::declined, false},
                                         AnswerCase{PromptAnswer::dismissed, false},
                                         AnswerCase{PromptAnswer::other, false}));

TEST(PromptService, DescribesPromptsUnderTheApplicationsName) {
  framework::ApplicationManifest manifest;
  manifest.package_information.name = "Oltrevan";
  std::vector<std::unique_ptr<framework::Component>> registered;
  registered.push_back(framework::make_component<components::PromptService>());
  framework::testing::TestApplication application(std::move(manifest), std::move(registered));
  // Components are started before the handle is asked for the service, in the same order
  // build_application uses.
  ASSERT_TRUE(application.start_components());

  const auto& prompts = application.handle().component<components::PromptService>();
  // Only the message is passed here; the title must come from package_information.name, which was
  // set on the manifest above.
  const framework::MessagePrompt prompt = prompts.new_prompt_description("Mensagem").take_prompt();
  EXPECT_EQ(prompt.title, "Oltrevan");
  EXPECT_EQ(prompt.message, "Mensagem");
  EXPECT_EQ(prompt.level, MessageLevel::information);
}

}  // namespace
