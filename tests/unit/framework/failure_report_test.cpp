// Reports of unexpected failures: one shape on every thread, then the process ends
// at once without exit handlers.
#include "framework/failure_report.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>

#include "allocation_counter.hpp"
#include "framework/threads.hpp"
#include "scratch.hpp"

namespace {

using ::testing::KilledBySignal;

TEST(FailureReportDeathTest, NamesTheThreadThePlaceTheMessageAndTheDebugText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        framework::abort_with_message("erro ao iniciar o aplicativo", "ComponentSetup(\"x\")");
      },
      KilledBySignal(SIGABRT),
      "^thread 'main' failed at .*failure_report_test\\.cpp:[0-9]+:[0-9]+:\n"
      "erro ao iniciar o aplicativo: ComponentSetup\\(\"x\"\\)\n$");
}

TEST(FailureReportDeathTest, AnotherThreadReportsUnderItsFullRecordedName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto thread = framework::start_named_thread("a name much longer than fifteen bytes", 1 << 20, [] {
          framework::abort_with_message("message", "debug");
          return 0;
        });
        (void)std::move(*thread).wait_for_thread();
      },
      KilledBySignal(SIGABRT), "thread 'a name much longer than fifteen bytes' failed at .*\nmessage: debug\n");
}

TEST(FailureReportDeathTest, AnUncaughtExceptionOnAnyThreadIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        auto thread = framework::start_named_thread("thrower", 1 << 20,
                                                    []() -> int { throw std::runtime_error("broken invariant"); });
        (void)std::move(*thread).wait_for_thread();
      },
      KilledBySignal(SIGABRT), "thread 'thrower' failed at .*\nunexpected failure: broken invariant\n");
}

TEST(FailureReportDeathTest, ExitHandlersDoNotRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::DeathTestScratchFolder scratch("failure-report");
  const auto marker = scratch.path() / "failure_report_exit_handler_ran";
  static std::string marker_path;
  marker_path = marker.string();
  EXPECT_EXIT(
      {
        std::atexit([] { std::fclose(std::fopen(marker_path.c_str(), "w")); });
        framework::abort_with_message("m", "d");
      },
      KilledBySignal(SIGABRT), "m: d");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Recurses until the stack runs out; the volatile frame keeps each call's stack use.
int recurse_forever(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return recurse_forever(depth + 1) + frame[0];
}

TEST(FailureReportDeathTest, AThreadThatOverflowsItsStackIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        auto thread =
            framework::start_named_thread("a thread with a small stack", 256 * 1024, [] { return recurse_forever(0); });
        (void)std::move(*thread).wait_for_thread();
      },
      KilledBySignal(SIGABRT), "^thread 'a thread with a small stack' has overflowed its stack\n$");
}

TEST(FailureReportDeathTest, TheMainThreadThatOverflowsItsStackIsNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        recurse_forever(0);
      },
      KilledBySignal(SIGABRT), "^thread 'main' has overflowed its stack\n$");
}

TEST(FailureReportDeathTest, AFaultOutsideTheStackIsNoOverflow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        framework::install_failure_reports();
        *static_cast<volatile int*>(nullptr) = 1;
      },
      ::testing::Not(::testing::HasSubstr("overflowed")));
}

TEST(FailureReportDeathTest, TheOutOfMemoryReportAllocatesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        std::new_handler on_failure = std::get_new_handler();
        // Any allocation from here on fails the test's expectation below.
        testing_support::fail_allocations_on_this_thread();
        on_failure();
      },
      KilledBySignal(SIGABRT), "^thread 'main' failed at .*\nmemory allocation failed: out of memory\n$");
}

}  // namespace
