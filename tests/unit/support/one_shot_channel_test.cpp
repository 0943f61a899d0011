/*
 * Tests a single-use channel whose two move-only ends, a sender and a receiver, come from
 * make_one_shot_channel. send and wait are called on rvalues and consume their end: send returns
 * an expected whose error hands the unsent value back, and wait returns the value or
 * ChannelClosed. Each test orders a send or drop of one end against a wait or drop of the other,
 * on one thread or two, including moved-from and reassigned ends. A seeded random race then
 * repeats these pairings many times and checks that each round ends in one consistent outcome.
 */
#include "support/one_shot_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::make_one_shot_channel;
using Outcome = std::expected<std::string, support::ChannelClosed>;

// Runs `action` on another thread once `delay` has passed, so the calling thread is
// usually already waiting by then.
template <class Action>
std::jthread later(std::chrono::milliseconds delay, Action action) {
  // The action is moved into the thread, so a channel end captured by it travels along; the
  // returned jthread joins when destroyed, so the caller's scope waits for the action to finish.
  return std::jthread([delay, action = std::move(action)]() mutable {
    std::this_thread::sleep_for(delay);
    action();
  });
}

// Short enough to keep the tests quick, long enough that the other thread is usually blocked in
// wait by then.
constexpr auto a_moment = std::chrono::milliseconds(30);

TEST(OneShotChannel, ValueSentBeforeWaitingArrives) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  ASSERT_TRUE(std::move(sender).send("sim"));
  Outcome outcome = std::move(receiver).wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, "sim");
}

TEST(OneShotChannel, ValueSentFromAnotherThreadWakesTheWaiter) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  std::expected<void, std::string> sent;
  {
    // The block makes sending join before sent is read below, so the check sees the sender's own
    // result.
    auto sending = later(a_moment, [&, s = std::move(sender)]() mutable { sent = std::move(s).send("sim"); });
    Outcome outcome = std::move(receiver).wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, "sim");
  }
  EXPECT_TRUE(sent);
}

TEST(OneShotChannel, SenderDroppedBeforeWaitingClosesTheChannel) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  { auto gone = std::move(sender); }
  EXPECT_FALSE(std::move(receiver).wait());
}

TEST(OneShotChannel, SenderDroppedOnAnotherThreadWakesTheWaiterWithClosed) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  auto dropping = later(a_moment, [s = std::move(sender)]() mutable { auto gone = std::move(s); });
  EXPECT_FALSE(std::move(receiver).wait());
}

TEST(OneShotChannel, SentValueWinsOverTheSenderGoingAwayAfterwards) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  // join finishes both the send and the sender's destruction before wait runs, so the value must
  // still be there.
  std::jthread([s = std::move(sender)]() mutable { (void)std::move(s).send("depois"); }).join();
  Outcome outcome = std::move(receiver).wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, "depois");
}

TEST(OneShotChannel, SendingToAGoneReceiverHandsTheValueBack) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  // The receiver is destroyed first, so the send fails and its error holds the string unchanged.
  std::jthread([r = std::move(receiver)]() mutable { auto gone = std::move(r); }).join();
  auto sent = std::move(sender).send("ninguém");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), "ninguém");
}

TEST(OneShotChannel, MovedFromSenderCannotSendAndReassigningClosesTheOldChannel) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  auto [other_sender, other_receiver] = make_one_shot_channel<std::string>();
  // A moved-from sender cannot send, and its receiver sees the channel closed once
  // the real sender end goes away.
  auto moved = std::move(sender);
  // The moved-from sender is refused rather than delivering into either channel.
  EXPECT_FALSE(std::move(sender).send("x"));
  moved = std::move(other_sender);  // releases the first channel's sender unsent
  EXPECT_FALSE(std::move(receiver).wait());
  ASSERT_TRUE(std::move(moved).send("y"));
  EXPECT_EQ(std::move(other_receiver).wait().value(), "y");
}

TEST(OneShotChannel, SendingBeforeTheReceiverIsDroppedSucceeds) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  EXPECT_TRUE(std::move(sender).send("sim"));
  { auto gone = std::move(receiver); }
}

TEST(OneShotChannel, MovedFromReceiverSeesAClosedChannel) {
  auto [sender, receiver] = make_one_shot_channel<std::string>();
  auto moved = std::move(receiver);
  // Only the moved-from receiver sees the channel closed; the value sent afterwards still reaches
  // the receiver it was moved into.
  EXPECT_FALSE(std::move(receiver).wait());
  ASSERT_TRUE(std::move(sender).send("sim"));
  EXPECT_EQ(std::move(moved).wait().value(), "sim");
}

// Every order of send or drop against wait or drop, each end on its own thread,
// released from a common start so the orders really vary.
TEST(OneShotChannel, EveryRaceGivesExactlyOneConsistentOutcome) {
  // A fixed seed makes the 1000 rounds repeat exactly, so the round printed on failure can be
  // rerun.
  std::mt19937 random(12345);
  for (int round = 0; round < 1000; ++round) {
    // The sender sends in half the rounds; the receiver waits in three of four and is dropped
    // otherwise.
    const bool sender_sends = random() % 2 == 0;
    const bool receiver_waits = random() % 4 != 0;
    auto [sender, receiver] = make_one_shot_channel<std::string>();
    // Both threads spin on go, so they start as close together as the scheduler allows.
    std::atomic<bool> go = false;
    std::optional<std::expected<void, std::string>> send_result;
    std::optional<Outcome> wait_result;
    {
      std::jthread sending([&, s = std::move(sender)]() mutable {
        while (!go) std::this_thread::yield();
        if (sender_sends)
          send_result = std::move(s).send("valor");
        else
          auto gone = std::move(s);
      });
      std::jthread receiving([&, r = std::move(receiver)]() mutable {
        while (!go) std::this_thread::yield();
        if (receiver_waits)
          wait_result = std::move(r).wait();
        else
          auto gone = std::move(r);
      });
      // Leaving the block joins both jthreads, so both results are final before they are checked.
      go = true;
    }
    // A waiting receiver always ends with a result: the value exactly when the sender sent, and
    // then the send must have succeeded too.
    if (receiver_waits) {
      ASSERT_TRUE(wait_result.has_value());
      if (sender_sends) {
        ASSERT_TRUE(*wait_result) << "round " << round;
        EXPECT_EQ(**wait_result, "valor");
        EXPECT_TRUE(*send_result);
      } else {
        EXPECT_FALSE(*wait_result) << "round " << round;
      }
    } else if (sender_sends) {
      // Either the value went in before the receiver left, or it came back whole.
      ASSERT_TRUE(send_result.has_value());
      // The send may succeed or lose the race to the receiver leaving; when it loses, the value
      // must come back whole.
      if (!*send_result) {
        EXPECT_EQ(send_result->error(), "valor");
      }
    }
  }
}

}  // namespace
