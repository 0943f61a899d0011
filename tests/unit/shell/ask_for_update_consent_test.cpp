#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/dialog/prompt_service.hpp"
#include "framework/testing.hpp"
#include "shell/update_task.hpp"

namespace {

std::vector<std::unique_ptr<framework::Component>> prompt_component() {
  std::vector<std::unique_ptr<framework::Component>> components;
  components.push_back(framework::make_component<components::PromptService>());
  return components;
}

class AskForUpdateConsent : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(application.start_components()); }
  framework::testing::TestApplication application{framework::ApplicationManifest{}, prompt_component()};
};

TEST_F(AskForUpdateConsent, PostsThePromptToTheEventLoopAndReturnsAtOnce) {
  auto [answer, consent] = oltrevan::make_consent_channel();
  oltrevan::ask_for_update_consent(application.handle(), oltrevan::update_prompt_message("0.3.0", "0.2.0"),
                                   std::move(answer));
  EXPECT_EQ(application.posted_call_count(), 1u);
  // The prompt was never run: ending the event loop releases it and the task sees
  // the channel closed instead of waiting for ever.
  application.end_event_loop();
  EXPECT_FALSE(std::move(consent).wait());
}

TEST_F(AskForUpdateConsent, AfterTheEventLoopEndedTheChannelIsClosedWithoutAPrompt) {
  application.end_event_loop();
  auto [answer, consent] = oltrevan::make_consent_channel();
  oltrevan::ask_for_update_consent(application.handle(), "mensagem", std::move(answer));
  EXPECT_EQ(application.posted_call_count(), 0u);
  EXPECT_FALSE(std::move(consent).wait());
}

}  // namespace
