// Building and running an application: the builder, start-up failures, the
// background runtime and the ways the process ends.
#include "framework/application.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "framework/background_runtime.hpp"
#include "framework/failure_report.hpp"
#include "framework/testing.hpp"
#include "manifest/application_manifest.hpp"
#include "scratch.hpp"
#include "shell/launch.hpp"

namespace {

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

// Its start step always returns an error, so any start-up that reaches it fails with a
// ComponentSetup error naming failing-part.
class FailingComponent final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "failing-part"; }
  std::expected<void, support::TextError> start(const framework::ApplicationHandle&, const nlohmann::json*) override {
    return std::unexpected(std::string("the part is broken"));
  }
};

// Increments the caller's counter on each start; the count shows how many components started
// before a failure stopped the sequence.
class CountingComponent final : public framework::Component {
 public:
  explicit CountingComponent(int* starts) : starts_(starts) {}
  std::string_view registry_name() const override { return "counting"; }
  std::expected<void, support::TextError> start(const framework::ApplicationHandle&, const nlohmann::json*) override {
    ++*starts_;
    return {};
  }

 private:
  int* starts_;
};

TEST(ShellBuilder, HoldsTheSixComponentsInRegistrationOrder) {
  framework::ShellBuilder builder = framework::new_shell_builder();
  oltrevan::register_shell_components(builder);
  std::vector<std::string_view> names;
  // registry_name is read in vector order, so the expected list also fixes the order in which
  // register_shell_components adds the components.
  for (const auto& component : builder.components()) names.push_back(component->registry_name());
  EXPECT_EQ(names, (std::vector<std::string_view>{"single-instance", "window-state", "opener", "updater", "dialog",
                                                  "process"}));
}

TEST(ShellBuilder, DrawsAFreshChannelKeyForEachBuilder) {
  // Two builders made one after the other must still carry different keys, so each builder draws
  // its own key.
  const auto first = framework::new_shell_builder().channel_key();
  const auto second = framework::new_shell_builder().channel_key();
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<unsigned char, 16>{}));
}

TEST(ComponentStartUp, AFailingStepNamesTheComponentAndCarriesItsError) {
  int starts = 0;
  std::vector<std::unique_ptr<framework::Component>> components;
  components.push_back(std::make_unique<CountingComponent>(&starts));
  components.push_back(std::make_unique<FailingComponent>());
  components.push_back(std::make_unique<CountingComponent>(&starts));
  // The failing component sits between two counting ones, so starts == 1 shows that the first one
  // ran and the third never did.
  framework::testing::TestApplication app({}, std::move(components));
  auto started = app.start_components();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), framework::FrameworkError::Kind::component_setup);
  // debug_text wraps the display message in the kind's name, as ComponentSetup("...").
  EXPECT_EQ(started.error().debug_text(),
            "ComponentSetup(\"failed to set up component `failing-part`: the part is broken\")");
  EXPECT_EQ(starts, 1) << "components after the failing one do not start";
}

TEST(BuildApplicationDeathTest, WithoutADisplayTheStartFailsWithItsFixedMessage) {
  // In the threadsafe style the child re-executes the test binary and runs only this test, instead
  // of continuing from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text names EventLoop rather than failing-part, so creating the event loop fails
  // without a display before any component's start step runs. The failure report then aborts,
  // hence SIGABRT.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        framework::install_failure_reports();
        framework::ShellBuilder builder = framework::new_shell_builder();
        builder.add_component(framework::make_component<FailingComponent>());
        oltrevan::run_application(std::move(builder),
                                  oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table()));
      },
      KilledBySignal(SIGABRT), "thread 'main' failed at .*\nerro ao iniciar o aplicativo: EventLoop\\(\".*\"\\)\n");
}

// Decides before the event loop: ends the process with 0, or fails its start-up.
class EarlyDecidingComponent final : public framework::Component {
 public:
  explicit EarlyDecidingComponent(bool ends) : ends_(ends) {}
  std::string_view registry_name() const override { return "early-part"; }
  std::expected<void, support::TextError> start_before_event_loop(const framework::ApplicationHandle& app) override {
    // When ends_ is true, the process is expected to exit here with code 0 (the test checks
    // ExitedWithCode(0)), so the error below matters only when ends_ is false.
    if (ends_) app.end_process(0);
    return std::unexpected(std::string("decided early"));
  }

 private:
  bool ends_;
};

// Runs the client's start on no display at all with two components: one whose start-up
// step would fail, then one that decides before the event loop (ends with 0, or fails).
void start_without_a_display(bool early_step_ends) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  framework::install_failure_reports();
  framework::ShellBuilder builder = framework::new_shell_builder();
  // FailingComponent is registered first, yet the expected errors name only early-part.
  // start_before_event_loop therefore runs for every component before any start step and before a
  // display is needed.
  builder.add_component(framework::make_component<FailingComponent>());
  builder.add_component(framework::make_component<EarlyDecidingComponent>(early_step_ends));
  oltrevan::run_application(std::move(builder),
                            oltrevan::manifest::build_application_manifest(oltrevan::manifest::asset_table()));
}

TEST(BuildApplicationDeathTest, TheStepBeforeTheEventLoopNeedsNoDisplay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_without_a_display(true), ExitedWithCode(0), "");
  EXPECT_EXIT(start_without_a_display(false), KilledBySignal(SIGABRT),
              "erro ao iniciar o aplicativo: ComponentSetup\\(\"failed to set up component `early-part`: "
              "decided early\"\\)");
}

// Appends "<name> before exit" and "<name> exit called off" to a shared list, so the order of the
// hooks across components can be read back.
class ExitRecordingComponent final : public framework::Component {
 public:
  ExitRecordingComponent(std::string name, std::vector<std::string>* calls) : name_(std::move(name)), calls_(calls) {}
  std::string_view registry_name() const override { return name_; }
  void before_exit() override { calls_->push_back(name_ + " before exit"); }
  void exit_called_off() override { calls_->push_back(name_ + " exit called off"); }

 private:
  std::string name_;
  std::vector<std::string>* calls_;
};

TEST(ApplicationHandle, CallingOffAnExitReachesEachComponentInOrder) {
  std::vector<std::string> calls;
  std::vector<std::unique_ptr<framework::Component>> components;
  components.push_back(std::make_unique<ExitRecordingComponent>("a", &calls));
  components.push_back(std::make_unique<ExitRecordingComponent>("b", &calls));
  framework::testing::TestApplication app({}, std::move(components));
  app.handle().clean_up_before_exit();
  // call_off_exit is made from another thread and joined before the comparison. The expected list
  // shows that each phase reaches every component in registration order before the next phase
  // begins.
  std::thread([&] { app.handle().call_off_exit(); }).join();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"a before exit", "b before exit", "a exit called off", "b exit called off"}));
}

// build_application must abort on any thread but the main one, rather than return an error.
TEST(BuildApplicationDeathTest, TheEventLoopIsMadeOnTheMainThreadOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread other([] {
          (void)framework::build_application(framework::new_shell_builder(), framework::ApplicationManifest{});
        });
        other.join();
      },
      KilledBySignal(SIGABRT), "the event loop must be created on the main thread");
}

TEST(BackgroundRuntime, RunsTasksConcurrentlyOnNamedWorkers) {
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::set<std::string> names;
  framework::testing::TestApplication app;
  // Each task waits for the other, so they finish only if both run at once.
  for (int i = 0; i < 2; ++i)
    app.handle().spawn_background_task([&] {
      std::unique_lock lock(mutex);
      names.insert(framework::current_thread_name());
      ++arrived;
      changed.notify_all();
      // Each task blocks until both have arrived; if only one worker were available, the second
      // task would never start and the wait below would time out.
      changed.wait(lock, [&] { return arrived >= 2; });
    });
  std::unique_lock lock(mutex);
  // The wait is bounded, so a missing second worker shows up as a failed assertion after 30
  // seconds instead of a hang.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived == 2; }));
  // Both tasks ran on threads named background_worker_name; the set holds a single element because
  // the two names are equal.
  EXPECT_EQ(names, std::set<std::string>{framework::background_worker_name});
}

TEST(ProcessEndDeathTest, EndProcessExitsWithTheCodeAndNoExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe child re-runs this test from its start, so a plain ScratchFolder would give it
  // a different folder; this one hands the parent's path down.
  const testing_support::DeathTestScratchFolder scratch("end-process");
  const auto marker = scratch.path() / "end_process_exit_handler_ran";
  // The variable is static so that the capture-less lambda given to atexit can reach the path,
  // since a function pointer cannot capture.
  static std::string marker_path;
  marker_path = marker.string();
  // If end_process ran atexit handlers, the handler would create the marker file, which the parent
  // checks for after the child has exited.
  EXPECT_EXIT(
      {
        std::atexit([] { std::ofstream(marker_path) << "ran"; });
        framework::testing::TestApplication app;
        app.handle().end_process(3);
      },
      ExitedWithCode(3), "");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// The program a restart starts again: this test binary, running only this test.
// Disabled, so that it runs only when a restart asks for it.
TEST(DISABLED_RestartTarget, WritesItsArgumentsWhenAsked) {
  // The restart test sets this variable before it restarts; when it is missing, the target fails
  // its assertion instead of writing a file.
  const char* marker = std::getenv("OLTREVAN_RESTART_MARKER");
  ASSERT_NE(marker, nullptr);
  std::ofstream(marker) << "restarted";
}

TEST(ProcessEndDeathTest, RestartStartsTheSameExecutableWithTheRecordedArguments) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const testing_support::DeathTestScratchFolder scratch("restart");
  const auto marker = scratch.path() / "restart_marker";
  // /proc/self/exe resolves to the running test binary, which becomes the first recorded argument,
  // so the restart starts this same binary.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The recorded arguments enable disabled tests and filter to DISABLED_RestartTarget, so the
  // restarted process only writes the marker and exits.
  EXPECT_EXIT(
      {
        setenv("OLTREVAN_RESTART_MARKER", marker.c_str(), 1);
        framework::testing::TestApplication app(
            {}, {}, {self, "--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_RestartTarget.*"});
        app.handle().restart_application();
      },
      ExitedWithCode(0), "");
  // Reading "restarted" shows that the new process ran the target with the variable inherited from
  // the child's environment.
  std::ifstream written(marker);
  std::string content;
  written >> content;
  EXPECT_EQ(content, "restarted");
}

}  // namespace
