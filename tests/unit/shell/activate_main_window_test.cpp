// What a later start does to the running client's windows: the main window is asked to
// leave the minimised state, to become visible and to take the focus, in that order,
// each whatever the one before answered; without a main window nothing happens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/testing.hpp"
#include "shell/activation.hpp"
#include "support/web_address.hpp"

namespace {

using framework::testing::RecordedWindow;
using framework::testing::TestApplication;

const std::vector<std::string> all_requests = {"restore_from_minimized", "make_window_visible", "give_window_focus"};

struct Case {
  const char* name;
  RecordedWindow::State before;
  std::vector<std::string> failing;
  bool minimized_after;
  bool visible_after;
  bool focused_after;
};

RecordedWindow::State minimized() {
  RecordedWindow::State state;
  state.minimized = true;
  return state;
}

RecordedWindow::State hidden() {
  RecordedWindow::State state;
  state.visible = false;
  return state;
}

void open_window(TestApplication& app, const std::string& label) {
  auto address = support::parse_web_address("http://localhost:1/");
  ASSERT_TRUE(address);
  ASSERT_TRUE(
      app.handle().create_described_window(framework::WindowDescription::new_window_description(label, *address)));
}

TEST(ActivateMainWindow, AsksRestoreShowAndFocusInOrderWhateverEachAnswers) {
  const std::vector<Case> cases = {
      {"minimised", minimized(), {}, false, true, true},
      {"hidden", hidden(), {}, false, true, true},
      {"restore fails", minimized(), {"restore_from_minimized"}, true, true, true},
      {"showing fails", hidden(), {"make_window_visible"}, false, false, true},
      {"every request fails", minimized(), all_requests, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestApplication app;
    ASSERT_NO_FATAL_FAILURE(open_window(app, "main"));
    RecordedWindow* window = app.window("main");
    window->state = c.before;
    window->failing = c.failing;
    window->requests.clear();

    oltrevan::activate_main_window(app.handle(), {{"/opt/oltrevan", "--x"}, "/home"});
    EXPECT_EQ(window->requests, all_requests);
    EXPECT_EQ(window->state.minimized, c.minimized_after);
    EXPECT_EQ(window->state.visible, c.visible_after);
    EXPECT_EQ(window->state.focused, c.focused_after);
  }
}

TEST(ActivateMainWindow, WithoutAMainWindowAsksNothing) {
  TestApplication app;
  ASSERT_NO_FATAL_FAILURE(open_window(app, "other"));
  RecordedWindow* other = app.window("other");
  other->requests.clear();
  oltrevan::activate_main_window_once(app.handle().clone_application_handle(), {});
  EXPECT_TRUE(other->requests.empty());
}

}  // namespace
