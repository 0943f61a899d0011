#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/update_task.hpp"

namespace {

using components::AvailableUpdate;
using components::UpdateError;

AvailableUpdate offered(std::string version) {
  AvailableUpdate update;
  update.current_version = "0.2.0";
  update.version = std::move(version);
  update.download_url = support::parse_web_address("https://localhost/pacote.exe").value();
  return update;
}

// How the fake prompt answers, and on which thread.
enum class Answer {
  update_now,
  later,
  closed_unanswered,
  never_shown,
  update_now_from_prompt_thread,
  closed_from_prompt_thread
};

// Records what the routine asked of each step, in order.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> events;
  std::string prompt_message;
  std::string fetched_version;
  std::jthread prompt_thread;

  void note(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
};

oltrevan::UpdateSteps fake_steps(Recorder& recorder,
                                 std::expected<std::optional<AvailableUpdate>, UpdateError> check_result, Answer answer,
                                 std::expected<void, UpdateError> fetch_result) {
  oltrevan::UpdateSteps steps;
  steps.check_for_newer_version = [&recorder, check_result] {
    recorder.note("check");
    return check_result;
  };
  steps.ask_for_consent = [&recorder, answer](std::string message, oltrevan::ConsentSender sender) {
    recorder.note("ask");
    recorder.prompt_message = std::move(message);
    switch (answer) {
      case Answer::update_now:
        (void)std::move(sender).send(true);
        break;
      case Answer::later:
        (void)std::move(sender).send(false);
        break;
      case Answer::closed_unanswered:
      case Answer::never_shown: {
        auto released = std::move(sender);
        break;
      }
      case Answer::update_now_from_prompt_thread:
      case Answer::closed_from_prompt_thread:
        // Answers a little later on a thread of its own, while the routine waits.
        recorder.prompt_thread = std::jthread([&recorder, answer, sender = std::move(sender)]() mutable {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          recorder.note("answered");
          if (answer == Answer::update_now_from_prompt_thread) (void)std::move(sender).send(true);
        });
        break;
    }
  };
  steps.fetch_and_apply_update = [&recorder, fetch_result](const AvailableUpdate& update) {
    recorder.note("fetch");
    recorder.fetched_version = update.version;
    return fetch_result;
  };
  steps.restart_application = [&recorder] { recorder.note("restart"); };
  return steps;
}

struct FlowCase {
  std::string name;
  std::expected<std::optional<AvailableUpdate>, UpdateError> check_result;
  Answer answer;
  std::expected<void, UpdateError> fetch_result;
  std::vector<std::string> expected_events;
  std::optional<std::string> expected_error;
};

class OfferUpdate : public testing::TestWithParam<FlowCase> {};

TEST_P(OfferUpdate, CallsTheStepsInOrderAndEndsAsExpected) {
  const FlowCase& c = GetParam();
  Recorder recorder;
  auto result = oltrevan::offer_update_with(fake_steps(recorder, c.check_result, c.answer, c.fetch_result));
  recorder.prompt_thread = {};
  EXPECT_EQ(recorder.events, c.expected_events);
  if (c.expected_error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display_text(), *c.expected_error);
  } else {
    EXPECT_TRUE(result);
  }
}

const std::expected<std::optional<AvailableUpdate>, UpdateError> newer = std::optional(offered("0.3.0"));
const std::expected<void, UpdateError> installed;
const std::expected<void, UpdateError> launch_failed = std::unexpected(UpdateError{"a sharing violation occurred"});

INSTANTIATE_TEST_SUITE_P(
    Flows, OfferUpdate,
    testing::Values(
        FlowCase{"NoNewerVersion", std::optional<AvailableUpdate>{}, Answer::update_now, installed, {"check"}, {}},
        FlowCase{"CheckFails",
                 std::unexpected(UpdateError{"Could not fetch a valid release JSON from the remote"}),
                 Answer::update_now,
                 installed,
                 {"check"},
                 "Could not fetch a valid release JSON from the remote"},
        FlowCase{"Later", newer, Answer::later, installed, {"check", "ask"}, {}},
        FlowCase{"ClosedUnanswered", newer, Answer::closed_unanswered, installed, {"check", "ask"}, {}},
        FlowCase{"NeverShown", newer, Answer::never_shown, installed, {"check", "ask"}, {}},
        FlowCase{"ClosedFromPromptThread",
                 newer,
                 Answer::closed_from_prompt_thread,
                 installed,
                 {"check", "ask", "answered"},
                 {}},
        FlowCase{"UpdateNow", newer, Answer::update_now, installed, {"check", "ask", "fetch", "restart"}, {}},
        FlowCase{"UpdateNowFromPromptThread",
                 newer,
                 Answer::update_now_from_prompt_thread,
                 installed,
                 {"check", "ask", "answered", "fetch", "restart"},
                 {}},
        FlowCase{"InstallFails",
                 newer,
                 Answer::update_now,
                 launch_failed,
                 {"check", "ask", "fetch"},
                 "a sharing violation occurred"}),
    [](const testing::TestParamInfo<FlowCase>& info) { return info.param.name; });

TEST(OfferUpdate, AsksWithTheMessageForTheOfferedVersionAndInstallsThatVersion) {
  Recorder recorder;
  auto steps = fake_steps(recorder, std::optional(offered("0.3.0+7")), Answer::update_now, installed);
  ASSERT_TRUE(oltrevan::offer_update_with(steps));
  EXPECT_EQ(recorder.prompt_message, oltrevan::update_prompt_message("0.3.0+7", "0.2.0"));
  EXPECT_EQ(recorder.fetched_version, "0.3.0+7");
}

}  // namespace
