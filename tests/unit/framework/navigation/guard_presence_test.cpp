// Whether the guard is known to run in every web process, from launches and greetings.
#include "framework/navigation/guard_presence.hpp"

#include <gtest/gtest.h>

namespace {

using framework::GuardPresence;
using State = GuardPresence::State;
using std::chrono::milliseconds;

// A default time point is the zero that every test offsets its launches and checks from. Only
// differences from it matter.
const GuardPresence::Clock::time_point start{};

// With no launch recorded nothing is outstanding, so the state is present and no deadline is
// reported.
TEST(GuardPresence, NoProcessYetIsNothingToWaitFor) {
  GuardPresence presence;
  EXPECT_EQ(presence.state(start), State::present);
  EXPECT_FALSE(presence.deadline());
}

TEST(GuardPresence, EachLaunchWaitsForItsOwnGreeting) {
  GuardPresence presence;
  const auto first = presence.launched(start);
  const auto second = presence.launched(start + milliseconds(5));
  EXPECT_NE(first, second);
  EXPECT_EQ(presence.state(start + milliseconds(10)), State::pending);
  // The deadline is the earliest ungreeted launch plus greeting_time. Here that is the launch at 0
  // ms. Once it greets, the deadline moves to the launch at 5 ms.
  EXPECT_EQ(presence.deadline(), start + GuardPresence::greeting_time);
  presence.greeted(first);
  EXPECT_EQ(presence.state(start + milliseconds(10)), State::pending);
  EXPECT_EQ(presence.deadline(), start + milliseconds(5) + GuardPresence::greeting_time);
  presence.greeted(second);
  EXPECT_EQ(presence.state(start + milliseconds(10)), State::present);
  EXPECT_FALSE(presence.deadline());
}

TEST(GuardPresence, AProcessSilentPastTheGreetingTimeHasNoGuard) {
  GuardPresence presence;
  presence.greeted(presence.launched(start));
  const auto silent = presence.launched(start + milliseconds(1));
  const auto deadline = start + milliseconds(1) + GuardPresence::greeting_time;
  EXPECT_EQ(presence.state(deadline - milliseconds(1)), State::pending);
  // The deadline itself already counts as missing. Pending holds only strictly before launch time
  // plus greeting_time.
  EXPECT_EQ(presence.state(deadline), State::missing);
  // A later launch that greets does not make up for it.
  presence.greeted(presence.launched(deadline));
  EXPECT_EQ(presence.state(deadline), State::missing);
  // A greeting that comes late after all: that process runs the guard.
  presence.greeted(silent);
  EXPECT_EQ(presence.state(deadline), State::present);
}

TEST(GuardPresence, GreetingsWithTokensNeverGivenCountForNothing) {
  GuardPresence presence;
  const auto token = presence.launched(start);
  // Zero, the all-ones value and the next token are each greeted, and launched never issued any of
  // them. So the real launch stays pending and then goes missing.
  for (std::uint64_t forged : {std::uint64_t{0}, token + 1, ~std::uint64_t{0}}) presence.greeted(forged);
  EXPECT_EQ(presence.state(start), State::pending);
  EXPECT_EQ(presence.state(start + GuardPresence::greeting_time), State::missing);
}

}  // namespace
