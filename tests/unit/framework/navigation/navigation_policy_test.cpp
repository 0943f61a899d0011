// What a window's navigation callback is asked, and what the backend is answered.
#include "framework/navigation/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records the href of each address the policy passes to the callback and answers with verdict. The
// lambda captures this, so the Recorder must outlive the policy built from it.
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

TEST(NavigationPolicy, AsksTheCallbackWithTheParsedAddressAndObeysIt) {
  for (const bool verdict : {true, false}) {
    Recorder recorder;
    recorder.verdict = verdict;
    framework::NavigationPolicy policy(recorder.callback());
    // The mixed-case scheme and host reach the callback lowercased, while path, query and fragment
    // keep their case. So the callback gets the parsed form, not the raw text.
    EXPECT_EQ(policy.decide_top_level("HTTPS://Elsewhere.Example/conta?x=1#y"), verdict);
    EXPECT_EQ(recorder.asked, std::vector<std::string>{"https://elsewhere.example/conta?x=1#y"});
  }
}

TEST(NavigationPolicy, AsksAgainForEachRequest) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  EXPECT_TRUE(policy.decide_top_level("http://localhost:47801/"));
  EXPECT_TRUE(policy.decide_top_level("http://localhost:47801/"));
  EXPECT_EQ(recorder.asked.size(), 2u);
}

// decide_known_top_level asks the callback once. An allowal is remembered, so the matching
// decide_top_level for the same address is answered true without asking, and the allowal is then
// used up.
TEST(NavigationPolicy, ARequestAllowedWhenItWasRequestedIsNotAskedAgainAtItsRequest) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_known_top_level("http://localhost:47801/conta"));
  EXPECT_TRUE(policy.decide_top_level("http://localhost:47801/conta"));
  EXPECT_EQ(recorder.asked.size(), 1u);
  // Once only: the next request of the same address is another navigation.
  EXPECT_TRUE(policy.decide_top_level("http://localhost:47801/conta"));
  EXPECT_EQ(recorder.asked.size(), 2u);
}

TEST(NavigationPolicy, ARedirectOfANavigationAllowedWhenRequestedIsAsked) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  ASSERT_TRUE(policy.decide_known_top_level("http://localhost:47801/"));
  ASSERT_TRUE(policy.decide_top_level("http://localhost:47801/"));
  recorder.verdict = false;
  // The remembered allowal was spent by the previous call, so the redirect target is asked and its
  // refusal is obeyed.
  EXPECT_FALSE(policy.decide_top_level("http://127.0.0.1:47803/moved"));
  EXPECT_EQ(recorder.asked, (std::vector<std::string>{"http://localhost:47801/", "http://127.0.0.1:47803/moved"}));
}

TEST(NavigationPolicy, ARefusalWhenRequestedIsNotRemembered) {
  Recorder recorder;
  recorder.verdict = false;
  framework::NavigationPolicy policy(recorder.callback());
  // A refusal leaves nothing remembered, so the later request is asked again, making two
  // questions.
  EXPECT_FALSE(policy.decide_known_top_level("https://elsewhere.example/"));
  EXPECT_FALSE(policy.decide_top_level("https://elsewhere.example/"));
  EXPECT_EQ(recorder.asked.size(), 2u);
}

TEST(NavigationPolicy, RefusesUnparsableAddressesWithoutAsking) {
  Recorder recorder;
  framework::NavigationPolicy policy(recorder.callback());
  // Neither address parses: one has a space in the host and one has an unclosed bracket. The
  // policy refuses both before reaching the callback.
  EXPECT_FALSE(policy.decide_top_level("http://exa mple.com/"));
  EXPECT_FALSE(policy.decide_top_level("https://[::1/"));
  EXPECT_FALSE(policy.decide_known_top_level("https://[::1/"));
  EXPECT_TRUE(recorder.asked.empty());
}

TEST(NavigationPolicy, WithoutACallbackEverythingParsableGoes) {
  // A null callback allows every address that parses, but parsing still refuses the malformed one.
  framework::NavigationPolicy policy(nullptr);
  EXPECT_TRUE(policy.decide_top_level("https://anywhere.example/"));
  EXPECT_FALSE(policy.decide_top_level("http://exa mple.com/"));
}

TEST(NavigationPolicy, ReleasingDropsTheCallbackAndWhatItHolds) {
  auto held = std::make_shared<int>(0);
  framework::NavigationPolicy policy([held](const support::WebAddress&) { return false; });
  EXPECT_EQ(held.use_count(), 2);
  // release destroys the stored callback, which frees the copy of held captured in it. The count
  // drops back to the test's own reference.
  policy.release();
  EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
