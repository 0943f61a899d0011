#include <gtest/gtest.h>

#include <utility>

#include "components/dialog/prompt_service.hpp"

namespace {

using components::PromptDescription;
using framework::MessageLevel;
using framework::PromptAnswer;

TEST(PromptDescription, StartsAsAnInformationMessageUnderTheDefaultTitleWithOneOkButton) {
  const auto description = PromptDescription::new_prompt_description("Oltrevan", "Mensagem");
  const framework::MessagePrompt& prompt = description.prompt();
  EXPECT_EQ(prompt.title, "Oltrevan");
  EXPECT_EQ(prompt.message, "Mensagem");
  EXPECT_EQ(prompt.level, MessageLevel::information);
  EXPECT_EQ(prompt.accept_label, "OK");
  EXPECT_FALSE(prompt.decline_label.has_value());
}

TEST(PromptDescription, TakesTheAssignedTitleLevelAndButtonPair) {
  auto description = PromptDescription::new_prompt_description("Oltrevan", "Mensagem");
  description.assign_prompt_title("Atualização disponível")
      .assign_prompt_level(MessageLevel::warning)
      .assign_prompt_buttons("Atualizar agora", "Depois");
  const framework::MessagePrompt prompt = std::move(description).take_prompt();
  EXPECT_EQ(prompt.title, "Atualização disponível");
  EXPECT_EQ(prompt.message, "Mensagem");
  EXPECT_EQ(prompt.level, MessageLevel::warning);
  EXPECT_EQ(prompt.accept_label, "Atualizar agora");
  EXPECT_EQ(prompt.decline_label, "Depois");
}

struct AnswerCase {
  PromptAnswer answer;
  bool confirmed;
};

class PromptAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(PromptAnswers, ConfirmOnlyThroughTheOkButton) {
  EXPECT_EQ(components::confirms(GetParam().answer), GetParam().confirmed);
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, PromptAnswers,
                         testing::Values(AnswerCase{PromptAnswer::accepted, true},
                                         AnswerCase{PromptAnswer::declined, false},
                                         AnswerCase{PromptAnswer::dismissed, false},
                                         AnswerCase{PromptAnswer::other, false}));

}  // namespace
