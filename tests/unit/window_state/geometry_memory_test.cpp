// GeometryMemory over a recording application: what it restores and records, how it
// follows a window's notifications, and what it writes at the end of the event loop.
#include "components/window_state/geometry_memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "components/window_state/geometry_file.hpp"
#include "framework/testing.hpp"
#include "scratch.hpp"

namespace {

namespace fs = std::filesystem;
using components::GeometryMemory;
using components::GeometryTable;
using components::WindowGeometry;
using framework::MonitorArea;
using framework::PhysicalPosition;
using framework::PhysicalSize;
using framework::testing::RecordedWindow;
using framework::testing::TestApplication;

// Application identifier; the geometry file sits in a folder of this name under the configuration
// folder.
constexpr const char* identifier = "com.brisemont.platform";
// A 1920 by 1080 monitor at the origin; a 1440 by 900 window centred on it lands at (1920 - 1440)
// / 2 = 240 and (1080 - 900) / 2 = 90.
const MonitorArea first_monitor{0, 0, 1920, 1080};
// A second monitor to the right of the first, spanning x 1920 to 3200 and y 0 to 1024. It is
// shorter than the first, so y 1024 lies below it.
const MonitorArea second_monitor{1920, 0, 1280, 1024};

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Creates the parent folders first, since a fresh scratch folder has no configuration tree yet.
void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Restores an environment variable when the test ends.
class GeometryMemoryTest : public ::testing::Test {
 protected:
  // The path GeometryMemory is expected to use while XDG_CONFIG_HOME points at the scratch folder.
  fs::path file() const { return config_ / identifier / ".window-state.json"; }

  // An application with GeometryMemory registered and started, its file read.
  std::unique_ptr<TestApplication> start(std::vector<MonitorArea> monitors = {first_monitor}) {
    framework::ApplicationManifest manifest;
    manifest.configuration.identifier = identifier;
    std::vector<std::unique_ptr<framework::Component>> list;
    // GeometryMemory with default GeometrySettings is the only component in the list.
    list.push_back(framework::make_component<GeometryMemory>(components::GeometrySettings{}));
    auto app = std::make_unique<TestApplication>(std::move(manifest), std::move(list));
    // Monitors are set before the components start and before any window exists, so the restore
    // done at window creation sees them.
    app->set_monitors(std::move(monitors));
    EXPECT_TRUE(app->start_components());
    return app;
  }

  // The registered component itself, through which tests read its table and call its tracking and
  // save directly.
  static GeometryMemory& memory(const TestApplication& app) { return app.handle().component<GeometryMemory>(); }

  // The main window as the shell describes it: 1440 by 900, centred.
  static RecordedWindow& open_main(const TestApplication& app, const char* label = "main") {
    auto address = support::parse_web_address("https://example.com/");
    auto description = framework::WindowDescription::new_window_description(label, std::move(*address));
    description.assign_inner_size({1440, 900}).assign_centred();
    // Creating the window runs GeometryMemory's tracking of it, which restores or records before
    // this returns.
    auto window = app.handle().create_described_window(std::move(description));
    EXPECT_TRUE(window);
    return *app.window(label);
  }

  // Works on a copy of the table; the EXPECT flags a missing label before the lookup.
  static WindowGeometry entry(const TestApplication& app, const std::string& label = "main") {
    auto table = memory(app).geometry_table();
    EXPECT_TRUE(table.contains(label));
    return table[label];
  }

  // Declaration order matters: the scratch folder must exist before config_ refers to its path and
  // before XDG_CONFIG_HOME is pointed at it. On destruction, in reverse, the variable is restored
  // before the folder goes.
  testing_support::ScratchFolder scratch_{"geometry-memory"};
  const fs::path& config_ = scratch_.path();
  testing_support::ScopedEnvironmentVariable config_variable_{"XDG_CONFIG_HOME", config_.string()};
};

using Requests = std::vector<std::string>;

// With no file, the window is recorded as the shell created it, then shown and focused. Nothing is
// written until the event loop ends.
TEST_F(GeometryMemoryTest, FirstRunRecordsTheWindowAsCreatedShowsItAndWritesTheSingleEntryMain) {
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.requests, (Requests{"make_window_visible", "give_window_focus"}));
  EXPECT_TRUE(window.state.focused);
  const WindowGeometry recorded{1440, 900, 240, 90, 0, 0, false, true, true, false};
  EXPECT_EQ(entry(*app), recorded);

  EXPECT_FALSE(fs::exists(file()));
  app->end_event_loop();
  EXPECT_EQ(read_file(file()), components::render_geometry_table({{"main", recorded}}));
}

// An entry equal to default_window_geometry counts as nothing remembered, so no restore request is
// made and the window is recorded as created.
TEST_F(GeometryMemoryTest, AnEntryEqualToTheDefaultRecordIsNothingRemembered) {
  write_file(file(), components::render_geometry_table({{"main", components::default_window_geometry}}));
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.requests, (Requests{"make_window_visible", "give_window_focus"}));
  EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 240, 90, 0, 0, false, true, true, false}));
}

// Restore order is decorations, position, size, maximize when the entry is maximized, fullscreen,
// then show and focus when visible. set_decorations and set_fullscreen are sent even when the
// entry holds the usual values.
TEST_F(GeometryMemoryTest, RestoresInOrderDecorationsPlaceSizeMaximizedFullscreenThenShowsAndFocuses) {
  const WindowGeometry remembered{1000, 700, 30, 40, 5, 6, false, true, false, true};
  write_file(file(), components::render_geometry_table({{"main", remembered}}));
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.requests, (Requests{"set_decorations", "set_outer_position", "set_inner_size", "set_fullscreen",
                                       "make_window_visible", "give_window_focus"}));
  EXPECT_FALSE(window.state.decorated);
  // Like a maximized one, a full-screen window is placed where it was before it took
  // that state, so that it comes back there when it leaves it.
  EXPECT_EQ(window.state.outer_position.x, 5);
  EXPECT_EQ(window.state.outer_position.y, 6);
  EXPECT_EQ(window.state.inner_size.width, 1000u);
  EXPECT_EQ(window.state.inner_size.height, 700u);
  EXPECT_TRUE(window.state.fullscreen);
  // The restore leaves the entry as it was.
  EXPECT_EQ(entry(*app), remembered);
}

TEST_F(GeometryMemoryTest, AMaximizedEntryIsPlacedAtItsPreviousPositionSizedThenMaximized) {
  // The entry's x and y are 0 but its prev is (90, 60), and a maximized entry is placed at prev.
  write_file(file(), components::render_geometry_table({{"main", {1100, 700, 0, 0, 90, 60, true, true, true, false}}}));
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.requests, (Requests{"set_decorations", "set_outer_position", "set_inner_size", "maximize",
                                       "set_fullscreen", "make_window_visible", "give_window_focus"}));
  EXPECT_EQ(window.state.outer_position.x, 90);
  EXPECT_EQ(window.state.outer_position.y, 60);
  EXPECT_EQ(window.state.inner_size.width, 1100u);
  EXPECT_TRUE(window.state.maximized);
}

struct Placement {
  const char* name;
  std::vector<MonitorArea> monitors;
  PhysicalPosition remembered;
  bool placed;
};

// A corner counts as on a monitor from the monitor's left and top edges up to, but not on, its
// right and bottom edges. At (-400, 100) the right corners sit at x 0, the left edge, so the
// window is placed. At (1920, 100) the left corners sit at x 1920, the right boundary, so it is
// not. At (-401, -301) the bottom-right corner is (-1, -1), just off.
TEST_F(GeometryMemoryTest, PlacesTheWindowOnlyWhenACornerLiesOnAMonitor) {
  // The remembered rectangle is 400 by 300.
  const std::vector<Placement> cases = {
      {"wholly on the monitor", {first_monitor}, {100, 100}, true},
      {"left edge on the monitor's right boundary", {first_monitor}, {1920, 100}, false},
      {"right edge on the monitor's left boundary", {first_monitor}, {-400, 100}, true},
      {"top edge on the monitor's bottom boundary", {first_monitor}, {100, 1080}, false},
      {"bottom edge on the monitor's top boundary", {first_monitor}, {100, -300}, true},
      {"only the bottom-right corner on it", {first_monitor}, {-399, -299}, true},
      {"one pixel beyond the bottom-right corner", {first_monitor}, {-401, -301}, false},
      {"on the second monitor", {first_monitor, second_monitor}, {2000, 100}, true},
      {"on a second monitor that is gone", {first_monitor}, {2000, 100}, false},
      {"below the shorter second monitor", {first_monitor, second_monitor}, {2000, 1024}, false},
      {"no monitor at all", {}, {100, 100}, false},
      {"far away", {first_monitor}, {-2147483647 - 1, 2147483647}, false},
  };
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), components::render_geometry_table(
                           {{"main", {400, 300, c.remembered.x, c.remembered.y, 0, 0, false, true, true, false}}}));
    auto app = start(c.monitors);
    RecordedWindow& window = open_main(*app);
    // Exactly one set_outer_position request means the remembered place was applied.
    const bool moved = std::ranges::count(window.requests, "set_outer_position") == 1;
    EXPECT_EQ(moved, c.placed);
    if (c.placed) {
      EXPECT_EQ(window.state.outer_position.x, c.remembered.x);
      EXPECT_EQ(window.state.outer_position.y, c.remembered.y);
    }
    // The size is applied either way.
    EXPECT_EQ(window.state.inner_size.width, 400u);
    EXPECT_EQ(window.state.inner_size.height, 300u);
  }
}

// x 2100 is past the only monitor's right edge, so the window keeps the centred (240, 90) but
// takes 1100 by 700.
TEST_F(GeometryMemoryTest, APositionOffEveryMonitorKeepsTheCentredPlaceButTakesTheSize) {
  write_file(file(),
             components::render_geometry_table({{"main", {1100, 700, 2100, 100, 0, 0, false, true, true, false}}}));
  auto app = start({first_monitor});
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.state.outer_position.x, 240);
  EXPECT_EQ(window.state.outer_position.y, 90);
  EXPECT_EQ(window.state.inner_size.width, 1100u);
  EXPECT_EQ(window.state.inner_size.height, 700u);
}

// A hidden entry is restored without make_window_visible or give_window_focus.
TEST_F(GeometryMemoryTest, AnEntryNotVisibleIsNeitherShownNorFocused) {
  write_file(file(),
             components::render_geometry_table({{"main", {1000, 700, 30, 40, 0, 0, false, false, true, false}}}));
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(window.requests, (Requests{"set_decorations", "set_outer_position", "set_inner_size", "set_fullscreen"}));
  EXPECT_FALSE(window.state.focused);
}

// A window made by the test itself, so that its failures are set before it is tracked.
RecordedWindow standalone_window(std::vector<std::string> failing = {}) {
  // Starts as open_main's window would be, 1440 by 900 at (240, 90) on the first monitor;
  // `failing` names the requests that will fail.
  RecordedWindow::State state;
  state.inner_size = {1440, 900};
  state.outer_position = {240, 90};
  RecordedWindow window("main", state, {first_monitor});
  window.failing = std::move(failing);
  return window;
}

// The failing set_inner_size stops the restore, so maximize, fullscreen, show and focus never
// come. The entry keeps the remembered values, and later moves still update it.
TEST_F(GeometryMemoryTest, AFailingStepEndsTheRestoreThereButTrackingGoesOn) {
  const WindowGeometry remembered{1000, 700, 30, 40, 0, 0, true, true, true, false};
  write_file(file(), components::render_geometry_table({{"main", remembered}}));
  auto app = start();
  RecordedWindow window = standalone_window({"set_inner_size"});
  memory(*app).track_new_window(window);
  EXPECT_EQ(window.requests, (Requests{"set_decorations", "set_outer_position", "set_inner_size"}));
  EXPECT_FALSE(window.state.maximized);
  EXPECT_EQ(entry(*app), remembered);
  window.emit(framework::WindowMoved{{50, 60}});
  EXPECT_EQ(entry(*app).x, 50);
}

// A failing is_decorated query, while the window is recorded as created, leaves only
// default_window_geometry in the table and sends no request to the window.
TEST_F(GeometryMemoryTest, AFailingQueryWhileRecordingInsertsOnlyTheDefaultRecord) {
  auto app = start();
  RecordedWindow window = standalone_window({"is_decorated"});
  memory(*app).track_new_window(window);
  EXPECT_TRUE(window.requests.empty());
  EXPECT_EQ(entry(*app), components::default_window_geometry);
}

// Each move puts the position held before it into prev: the first move sends (240, 90) there, the
// second (10, 20). A resize replaces width and height.
TEST_F(GeometryMemoryTest, MovesShiftThePreviousPlaceAndResizesTakeTheNewSize) {
  auto app = start();
  RecordedWindow& window = open_main(*app);
  window.emit(framework::WindowMoved{{10, 20}});
  window.emit(framework::WindowMoved{{-30, 40}});
  window.emit(framework::WindowResized{{1200, 800}});
  EXPECT_EQ(entry(*app), (WindowGeometry{1200, 800, -30, 40, 10, 20, false, true, true, false}));
}

struct Notification {
  const char* name;
  RecordedWindow::State state;
  std::vector<std::string> failing;
  framework::WindowEvent event;
  bool recorded;
};

// Moves and resizes of a minimized window, and resizes of a maximized one, leave the entry alone,
// while a maximized window's move is recorded. A query that fails is taken as not minimized or not
// maximized, so the event is recorded.
TEST_F(GeometryMemoryTest, MinimizedWindowsAndResizesOfMaximizedOnesAreNotRecorded) {
  RecordedWindow::State minimized;
  minimized.minimized = true;
  RecordedWindow::State maximized;
  maximized.maximized = true;
  const std::vector<Notification> cases = {
      {"move while minimized", minimized, {}, framework::WindowMoved{{5, 6}}, false},
      {"resize while minimized", minimized, {}, framework::WindowResized{{1100, 600}}, false},
      {"resize while maximized", maximized, {}, framework::WindowResized{{1920, 1050}}, false},
      {"move while maximized", maximized, {}, framework::WindowMoved{{0, 0}}, true},
      {"move, minimized query failing", minimized, {"is_minimized"}, framework::WindowMoved{{5, 6}}, true},
      {"resize, both queries failing",
       maximized,
       {"is_maximized", "is_minimized"},
       framework::WindowResized{{1100, 600}},
       true},
  };
  for (const Notification& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = start();
    RecordedWindow& window = open_main(*app);
    const WindowGeometry before = entry(*app);
    // Set after open_main, so the restore and the first record see the usual window.
    window.state.minimized = c.state.minimized;
    window.state.maximized = c.state.maximized;
    window.failing = c.failing;
    window.emit(c.event);
    // Compares whole entries, so any change counts as recorded.
    EXPECT_EQ(entry(*app) != before, c.recorded);
  }
}

// on_request raises notifications from inside the restore's own set_outer_position and
// set_inner_size calls; they must not overwrite the entry being restored.
TEST_F(GeometryMemoryTest, NotificationsThatArriveDuringTheRestoreChangeNothing) {
  const WindowGeometry remembered{1000, 700, 30, 40, 7, 8, false, true, true, false};
  write_file(file(), components::render_geometry_table({{"main", remembered}}));
  auto app = start();
  RecordedWindow window = standalone_window();
  window.on_request = [&](const std::string& request) {
    if (request == "set_outer_position") window.emit(framework::WindowMoved{{999, 999}});
    if (request == "set_inner_size") window.emit(framework::WindowResized{{999, 999}});
  };
  memory(*app).track_new_window(window);
  EXPECT_EQ(entry(*app), remembered);
  // Once the restore is over the same notifications count.
  window.on_request = nullptr;
  window.emit(framework::WindowMoved{{999, 999}});
  EXPECT_EQ(entry(*app).x, 999);
}

// On a close request of a minimized window, the flags are read again (visible and decorated false,
// fullscreen true). Its minimized size and far-off place are ignored, so the entry keeps 1440 by
// 900 at (240, 90).
TEST_F(GeometryMemoryTest, CloseRequestOfAMinimizedWindowRefreshesItsStatesButNotItsSizeOrPlace) {
  auto app = start();
  RecordedWindow& window = open_main(*app);
  window.state.minimized = true;
  window.state.inner_size = {160, 28};
  window.state.outer_position = {-32000, -32000};
  window.state.fullscreen = true;
  window.state.decorated = false;
  window.state.visible = false;
  window.emit(framework::WindowCloseRequested{});
  EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 240, 90, 0, 0, false, false, false, true}));
}

// The move to (90, 60) happens while the window is normal; the conditional then assigns whichever
// state this pass tests. The later move to (0, 0) shifts (90, 60) into prev. At close the entry
// keeps 1440 by 900 at (0, 0) with prev (90, 60), and maximized and fullscreen as set.
TEST_F(GeometryMemoryTest, CloseRequestOfAMaximizedOrFullScreenWindowKeepsTheSizeAndPlaceToComeBackTo) {
  for (const bool maximized : {true, false}) {
    SCOPED_TRACE(maximized ? "maximized" : "full screen");
    auto app = start();
    RecordedWindow& window = open_main(*app);
    window.emit(framework::WindowMoved{{90, 60}});
    (maximized ? window.state.maximized : window.state.fullscreen) = true;
    window.state.inner_size = {1920, 1050};
    window.state.outer_position = {0, 0};
    window.emit(framework::WindowMoved{{0, 0}});
    window.emit(framework::WindowResized{{1920, 1050}});
    window.emit(framework::WindowCloseRequested{});
    EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 0, 0, 90, 60, maximized, true, true, !maximized}));
  }
}

// WindowPlaced replaces x and y but leaves prev at (0, 0), unlike WindowMoved.
TEST_F(GeometryMemoryTest, WherePlacedCorrectsThePositionRecordedAtCreationWithoutCountingAsAMove) {
  auto app = start();
  RecordedWindow& window = open_main(*app);
  EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 240, 90, 0, 0, false, true, true, false}));
  // The frame is centred once the system has framed the window.
  window.emit(framework::WindowPlaced{{239, 77}});
  EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 239, 77, 0, 0, false, true, true, false}));
  // Maximized next: the place to come back to is the one it was placed at.
  window.state.maximized = true;
  // This move to (0, 0) shifts the placed (239, 77) into prev.
  window.emit(framework::WindowMoved{{0, 0}});
  window.emit(framework::WindowCloseRequested{});
  EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 0, 0, 239, 77, true, true, true, false}));
}

// A refresh that reads a zero width or height keeps the recorded 1440 by 900 in full, yet still
// takes the new place (12, 34).
TEST_F(GeometryMemoryTest, ARefreshThatReadsAZeroSizeKeepsTheRecordedSize) {
  for (const PhysicalSize zero : {PhysicalSize{0, 600}, PhysicalSize{800, 0}, PhysicalSize{0, 0}}) {
    auto app = start();
    RecordedWindow& window = open_main(*app);
    window.state.inner_size = zero;
    window.state.outer_position = {12, 34};
    window.emit(framework::WindowCloseRequested{});
    EXPECT_EQ(entry(*app), (WindowGeometry{1440, 900, 12, 34, 0, 0, false, true, true, false}));
  }
}

// At the end of the event loop, the live main window is read again as 1300 by 800 at (5, 6). The
// settings entry, with no window open, is written back unchanged.
TEST_F(GeometryMemoryTest, TheSaveRefreshesLiveWindowsAndKeepsEntriesOfWindowsThatAreGone) {
  const WindowGeometry gone{640, 480, 1, 2, 3, 4, false, true, true, false};
  write_file(file(), components::render_geometry_table({{"settings", gone}}));
  auto app = start();
  RecordedWindow& window = open_main(*app);
  window.state.inner_size = {1300, 800};
  window.state.outer_position = {5, 6};
  app->end_event_loop();
  auto written = components::read_geometry_table(read_file(file()));
  ASSERT_TRUE(written) << written.error().display_text();
  EXPECT_EQ(*written, (GeometryTable{{"settings", gone}, {"main", {1300, 800, 5, 6, 0, 0, false, true, true, false}}}));
}

// save_geometry_table returns a falsy result when a live window's query fails, and the previous
// file stays byte for byte.
TEST_F(GeometryMemoryTest, AFailingRefreshAtTheSaveWritesNothing) {
  const std::string previous =
      components::render_geometry_table({{"main", {1000, 700, 30, 40, 0, 0, false, true, true, false}}});
  write_file(file(), previous);
  auto app = start();
  RecordedWindow& window = open_main(*app);
  window.failing = {"is_fullscreen"};
  EXPECT_FALSE(memory(*app).save_geometry_table(app->handle()));
  EXPECT_EQ(read_file(file()), previous);
}

// The file is refused for its fraction, so the table starts empty, and the save replaces the file
// with a readable one holding only main.
TEST_F(GeometryMemoryTest, AnUnusableFileGivesAnEmptyTableAndIsReplacedAtTheSave) {
  write_file(file(), "{\"main\": {\"width\": 1440.0}}");
  auto app = start();
  EXPECT_TRUE(memory(*app).geometry_table().empty());
  open_main(*app);
  app->end_event_loop();
  auto written = components::read_geometry_table(read_file(file()));
  ASSERT_TRUE(written) << written.error().display_text();
  EXPECT_EQ(written->size(), 1u);
}

// The one-argument ScopedEnvironmentVariable restores HOME at the end, as the fixture does for
// XDG_CONFIG_HOME. The file under config_/.config is read only in the second half.
TEST_F(GeometryMemoryTest, WithoutAConfigurationFolderNothingIsReadOrWritten) {
  testing_support::ScopedEnvironmentVariable saved_home("HOME");
  write_file(config_ / ".config" / identifier / ".window-state.json",
             components::render_geometry_table({{"main", {1000, 700, 30, 40, 0, 0, false, true, true, false}}}));
  // With neither variable set there is no configuration folder, so geometry_file_path is empty,
  // nothing is read and the save fails.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  auto app = start();
  EXPECT_FALSE(memory(*app).geometry_file_path());
  EXPECT_TRUE(memory(*app).geometry_table().empty());
  open_main(*app);
  EXPECT_FALSE(memory(*app).save_geometry_table(app->handle()));

  // A relative XDG_CONFIG_HOME does not count; HOME then decides.
  setenv("XDG_CONFIG_HOME", "relative/folder", 1);
  setenv("HOME", config_.c_str(), 1);
  auto second = start();
  // Width 1000 shows the file under HOME/.config was read.
  EXPECT_EQ(entry(*second).width, 1000u);
}

// XDG_CONFIG_HOME points at a plain file, so the identifier folder cannot be created under it and
// the save reports failure.
TEST_F(GeometryMemoryTest, AFolderThatCannotBeMadeWritesNothing) {
  write_file(config_ / "plain-file", "x");
  setenv("XDG_CONFIG_HOME", (config_ / "plain-file").c_str(), 1);
  auto app = start();
  open_main(*app);
  EXPECT_FALSE(memory(*app).save_geometry_table(app->handle()));
}

}  // namespace
