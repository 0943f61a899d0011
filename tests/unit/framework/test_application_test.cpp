// The recording application that other areas' unit tests build on.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "framework/testing.hpp"

namespace {

using framework::testing::TestApplication;

// A component that writes to an optional shared log. It logs its start with the settings it
// received, dumped as JSON or null, each window it is shown, and the end of the loop.
class NamedComponent final : public framework::Component {
 public:
  explicit NamedComponent(std::string name, std::vector<std::string>* log = nullptr)
      : name_(std::move(name)), log_(log) {}
  std::string_view registry_name() const override { return name_; }
  std::expected<void, support::TextError> start(const framework::ApplicationHandle&,
                                                const nlohmann::json* settings) override {
    if (log_) log_->push_back(name_ + (settings ? ":" + settings->dump() : ":null"));
    return {};
  }
  void window_created(framework::Window& window) override {
    if (log_) log_->push_back(name_ + " saw " + window.label());
  }
  void event_loop_ending(const framework::ApplicationHandle&) override {
    if (log_) log_->push_back(name_ + " ending");
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Builds one NamedComponent per name, all sharing one log, in the given order.
// StartsComponentsInOrderWithTheirSettings shows that start_components starts them in this order.
std::vector<std::unique_ptr<framework::Component>> components_named(std::initializer_list<const char*> names,
                                                                    std::vector<std::string>* log = nullptr) {
  std::vector<std::unique_ptr<framework::Component>> list;
  for (const char* name : names) list.push_back(std::make_unique<NamedComponent>(name, log));
  return list;
}

TEST(TestApplication, StartsComponentsInOrderWithTheirSettings) {
  std::vector<std::string> log;
  framework::ApplicationManifest manifest;
  manifest.configuration.component_settings["second"] = nlohmann::json{{"on", true}};
  TestApplication app(std::move(manifest), components_named({"first", "second"}, &log));
  ASSERT_TRUE(app.start_components());
  // Only second has settings in the manifest, so first starts with null. The log order follows the
  // component list.
  EXPECT_EQ(log, (std::vector<std::string>{"first:null", "second:{\"on\":true}"}));
  EXPECT_EQ(app.handle().find_component("second")->registry_name(), "second");
  EXPECT_EQ(app.handle().find_component("third"), nullptr);
}

TEST(TestApplication, PostedCallsWaitForTheTestAndFailOnceTheLoopEnded) {
  TestApplication app;
  int runs = 0;
  // The posted call posts another. Neither runs until run_posted_calls, which also runs the one
  // queued while running and so returns 2.
  ASSERT_TRUE(app.handle().post_to_ui_thread([&] {
    ++runs;
    (void)app.handle().post_to_ui_thread([&] { ++runs; });
  }));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(app.run_posted_calls(), 2u);
  EXPECT_EQ(runs, 2);

  auto held = std::make_shared<int>(0);
  ASSERT_TRUE(app.handle().post_to_ui_thread([held] {}));
  app.end_event_loop();
  // Ending the loop drops the queued closure unrun, so its capture of held is freed. After that,
  // posting fails with an event_loop error and keeps nothing of the closure passed in.
  EXPECT_EQ(held.use_count(), 1) << "a queued call is released unrun when the loop ends";
  auto refused = app.handle().post_to_ui_thread([held] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), framework::FrameworkError::Kind::event_loop);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(runs, 2);
}

TEST(TestApplication, CreatedWindowsAreFoundByLabelAndShownToComponents) {
  std::vector<std::string> log;
  TestApplication app({}, components_named({"watcher"}, &log));
  app.set_scale_factor(1.5);
  auto address = support::parse_web_address("http://localhost:1/");
  ASSERT_TRUE(address);
  auto description = framework::WindowDescription::new_window_description("main", *address);
  description.assign_inner_size({1024, 640}).assign_centred();
  auto window = app.handle().create_described_window(std::move(description));
  ASSERT_TRUE(window);
  EXPECT_EQ(app.handle().find_window_by_label("main"), *window);
  EXPECT_EQ(log, std::vector<std::string>{"watcher saw main"});
  auto* recorded = app.window("main");
  // At scale 1.5 the logical inner size 1024x640 is recorded as physical 1536x960, and centring
  // gives x = (1920 - 1536) / 2 = 192.
  EXPECT_EQ(recorded->state.inner_size.width, 1536u);
  EXPECT_EQ(recorded->state.inner_size.height, 960u);
  EXPECT_EQ(recorded->state.outer_position.x, (1920 - 1536) / 2);
  EXPECT_EQ(recorded->state.title, framework::default_window_title);

  // A second window under a label already in use is refused with a window_creation error.
  auto again =
      app.handle().create_described_window(framework::WindowDescription::new_window_description("main", *address));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), framework::FrameworkError::Kind::window_creation);

  // Ending the loop notifies each component, so the watcher's ending is the last log entry.
  app.end_event_loop();
  EXPECT_EQ(log.back(), "watcher ending");
}

TEST(TestApplication, WindowsAreCreatedOnTheEventLoopThreadOnly) {
  TestApplication app;
  auto address = support::parse_web_address("http://localhost:1/");
  ASSERT_TRUE(address);
  std::optional<std::expected<framework::Window*, framework::FrameworkError>> created;
  // Creation from a thread other than the test's is refused, and nothing is registered under the
  // label.
  std::thread other([&] {
    created = app.handle().create_described_window(framework::WindowDescription::new_window_description("w", *address));
  });
  other.join();
  ASSERT_FALSE(*created);
  EXPECT_EQ(created->error().kind(), framework::FrameworkError::Kind::window_creation);
  EXPECT_EQ(app.handle().find_window_by_label("w"), nullptr);
}

TEST(TestApplication, RecordedWindowFailsTheRequestsItIsTold) {
  TestApplication app;
  auto address = support::parse_web_address("http://localhost:1/");
  auto window =
      app.handle().create_described_window(framework::WindowDescription::new_window_description("w", *address));
  ASSERT_TRUE(window);
  auto* recorded = app.window("w");
  // Names in failing make those calls return failure and leave the state unchanged. requests lists
  // maximize even though it failed, while is_visible does not appear in it.
  recorded->failing = {"maximize", "is_visible"};
  EXPECT_FALSE(recorded->maximize());
  EXPECT_FALSE(recorded->is_visible());
  EXPECT_TRUE(recorded->set_fullscreen(true));
  EXPECT_EQ(recorded->requests, (std::vector<std::string>{"maximize", "set_fullscreen"}));
  EXPECT_FALSE(recorded->state.maximized);
  EXPECT_TRUE(recorded->state.fullscreen);

  std::vector<framework::PhysicalSize> sizes;
  recorded->subscribe_window_events([&](const framework::WindowEvent& event) {
    if (auto* resized = std::get_if<framework::WindowResized>(&event)) sizes.push_back(resized->size);
  });
  // The subscriber receives both events, but get_if keeps only the resize, so one size is
  // collected.
  recorded->emit(framework::WindowResized{{10, 20}});
  recorded->emit(framework::WindowCloseRequested{});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].height, 20u);
}

}  // namespace
