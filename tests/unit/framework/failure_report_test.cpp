// Reports of unexpected failures: one shape on every thread, then the process ends
// at once without exit handlers.
#include "framework/failure_report.hpp"

#include <alloca.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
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
      // The source file as the repository names it, whichever folder it was built in.
      "^thread 'main' failed at tests/unit/framework/failure_report_test\\.cpp:[0-9]+:[0-9]+:\n"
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
  if (depth == -1) return frame[0];  // never: keeps the compiler from calling the recursion endless
  return recurse_forever(depth + 1) + frame[0];
}

// One frame far larger than the stack and the guard area below it, written at its
// lowest address first: only a frame whose pages are touched one by one on the way
// down meets the guard instead of jumping over it.
[[gnu::noinline]] int use_one_huge_frame(std::size_t size) {
  auto* frame = static_cast<volatile char*>(alloca(size));
  frame[0] = 1;
  frame[size - 1] = 1;
  return frame[0] + frame[size - 1];
}

TEST(FailureReportDeathTest, AnOverflowOfAnyKindIsReportedUnderTheThreadsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* how;
    bool on_main_thread;
    int (*overflow)();
  };
  const Case cases[] = {
      {"deep recursion", false, [] { return recurse_forever(0); }},
      {"deep recursion", true, [] { return recurse_forever(0); }},
      {"one huge frame", false, [] { return use_one_huge_frame(std::size_t{64} << 20); }},
      {"one huge frame", true, [] { return use_one_huge_frame(std::size_t{256} << 20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.on_main_thread ? " on the main thread" : " on a started thread"));
    if (c.on_main_thread) {
      EXPECT_EXIT(
          {
            framework::install_failure_reports();
            c.overflow();
          },
          KilledBySignal(SIGABRT), "^thread 'main' has overflowed its stack\n$");
    } else {
      EXPECT_EXIT(
          {
            framework::install_failure_reports();
            auto thread = framework::start_named_thread("a thread with a small stack", 256 * 1024, c.overflow);
            (void)std::move(*thread).wait_for_thread();
          },
          KilledBySignal(SIGABRT), "^thread 'a thread with a small stack' has overflowed its stack\n$");
    }
  }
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

TEST(FailureReportDeathTest, TheUncaughtExceptionReportAllocatesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        framework::install_failure_reports();
        std::terminate_handler on_uncaught = std::get_terminate();
        // The runtime hands an uncaught exception to the handler as one being handled,
        // as here; memory may be what has run out.
        try {
          throw std::runtime_error("broken invariant");
        } catch (...) {
          testing_support::fail_allocations_on_this_thread();
          on_uncaught();
        }
      },
      KilledBySignal(SIGABRT), "^thread 'main' failed at .*\nunexpected failure: broken invariant\n$");
}

}  // namespace
