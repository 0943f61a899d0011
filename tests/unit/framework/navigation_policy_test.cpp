// Which navigations reach a window's navigation callback, and at which point.
#include "framework/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs the href of each address handed to the callback and answers with verdict. The lambda
// captures this, so the Recorder must outlive the policy.
struct Recorder {
  std::vector<std::string> asked;
  bool verdict = true;
  framework::NavigationCallback callback() {
    return [this](const support::WebAddress& address) {
      asked.push_back(address.href());
      return verdict;
    };
  }
};

// Each row holds a request's address and whether it is known to be top-level at the request. It
// also holds whether the engine loads it itself, the callback's verdict, and the expected asking
// and answer.
struct RequestCase {
  const char* name;
  std::string address;
  bool known_top_level;
  bool engine_loads;
  bool callback_verdict;
  bool asked;      // whether the callback is asked at the request
  bool may_start;  // the answer to the engine
};

class NavigationRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(NavigationRequest, IsDecidedWhenItIsKnownToBeTopLevel) {
  const RequestCase& c = GetParam();
  Recorder recorder;
  recorder.verdict = c.callback_verdict;
  framework::NavigationPolicy policy(recorder.callback());
  // The callback is asked at the request when the request is known top-level or the engine will
  // not load it. Otherwise the request may start, and the decision waits for the response or the
  // failure.
  EXPECT_EQ(policy.decide_request(c.address, c.known_top_level, c.engine_loads), c.may_start);
  EXPECT_EQ(recorder.asked.size(), c.asked ? 1u : 0u);
}

// In frame_unknown_waits_for_response the request is not known top-level and the engine loads it,
// so it is not asked and may start despite a refusing callback. Unparsable rows are refused
// unasked whatever their flags.
INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationRequest,
    ::testing::Values(
        RequestCase{"own_load_allowed", "http://localhost:47801/", true, true, true, true, true},
        RequestCase{"own_load_refused", "https://elsewhere.example/", true, true, false, true, false},
        RequestCase{"frame_unknown_waits_for_response", "https://elsewhere.example/", false, true, false, false, true},
        RequestCase{"scheme_only_the_system_opens_refused", "mailto:a@b.example", false, false, false, true, false},
        RequestCase{"scheme_only_the_system_opens_allowed", "tel:+5511999999999", false, false, true, true, true},
        RequestCase{"unparsable_refused_unasked", "http://exa mple.com/", false, true, true, false, false},
        RequestCase{"unparsable_own_load_refused_unasked", "https://[::1/", true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown request let through unasked is decided at its main-frame response, where the refusal
// finally applies.
TEST(NavigationPolicy, AskedAtTheMainFrameResponseWhenNotAtTheRequest) {
  Recorder recorder;
  recorder.verdict = false;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_request("https://elsewhere.example/x", false, true));
  EXPECT_FALSE(policy.decide_main_frame_response("https://elsewhere.example/x"));
  EXPECT_EQ(recorder.asked, std::vector<std::string>{"https://elsewhere.example/x"});
}

TEST(NavigationPolicy, AnUnreachableAddressIsAskedWhenItsLoadFails) {
  Recorder recorder;
  recorder.verdict = false;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_request("https://unreachable.example/conta", false, true));
  // No response ever comes: the failure is where it is decided.
  EXPECT_FALSE(policy.decide_failed_main_frame_load("https://unreachable.example/conta"));
  EXPECT_EQ(recorder.asked, std::vector<std::string>{"https://unreachable.example/conta"});
}

TEST(NavigationPolicy, AFailedLoadDecidedAtItsRequestIsNotAskedAgain) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_request("http://localhost:47801/", true, true));
  // The allowed host is down: the engine may show its failure, and nobody is asked twice.
  EXPECT_TRUE(policy.decide_failed_main_frame_load("http://localhost:47801/"));
  EXPECT_EQ(recorder.asked.size(), 1u);
  EXPECT_FALSE(policy.decide_failed_main_frame_load("http://exa mple.com/"));
  EXPECT_EQ(recorder.asked.size(), 1u);
}

TEST(NavigationPolicy, AnOwnLoadIsNotAskedAgainAtItsResponse) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  // The uppercase host and missing path parse to the same href the engine later reports, so the
  // response matches the remembered allowal.
  ASSERT_TRUE(policy.decide_request("http://LOCALHOST:47801", true, true));
  // The same address as the engine reports it once loading.
  EXPECT_TRUE(policy.decide_main_frame_response("http://localhost:47801/"));
  EXPECT_EQ(recorder.asked.size(), 1u);
  // A later navigation of the main frame is asked about again.
  EXPECT_TRUE(policy.decide_main_frame_response("http://localhost:47801/"));
  EXPECT_EQ(recorder.asked.size(), 2u);
}

TEST(NavigationPolicy, ARedirectedOwnLoadIsAskedAboutWhereItArrives) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_request("http://localhost:47801/", true, true));
  // The response address differs from the one allowed at the request, so the remembered allowal
  // does not cover it and the new address is asked.
  EXPECT_TRUE(policy.decide_main_frame_response("http://localhost:47801/moved"));
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"http://localhost:47801/", "http://localhost:47801/moved"}));
}

TEST(NavigationPolicy, UnparsableResponsesAreRefused) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  EXPECT_FALSE(policy.decide_main_frame_response("http://exa mple.com/"));
  EXPECT_TRUE(recorder.asked.empty());
}

TEST(NavigationPolicy, WithoutACallbackEverythingParsableGoes) {
  framework::NavigationPolicy policy(nullptr);
  EXPECT_TRUE(policy.decide_request("https://anywhere.example/", true, true));
  EXPECT_TRUE(policy.decide_main_frame_response("https://anywhere.example/"));
  EXPECT_FALSE(policy.decide_request("http://exa mple.com/", true, true));
}

TEST(NavigationPolicy, ReleasingDropsTheCallbackAndWhatItHolds) {
  auto held = std::make_shared<int>(0);
  framework::NavigationPolicy policy([held](const support::WebAddress&) { return false; });
  EXPECT_EQ(held.use_count(), 2);
  policy.release();
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
