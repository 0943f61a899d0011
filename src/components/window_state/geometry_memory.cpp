#include "components/window_state/geometry_memory.hpp"

#include <array>
#include <system_error>
#include <tuple>
#include <utility>
#include <variant>

#include "components/window_state/geometry_file.hpp"
#include "framework/user_folders.hpp"
#include "support/read_file.hpp"
#include "support/replace_file.hpp"

namespace components {
namespace {

using framework::FrameworkError;
using framework::Window;

bool has(std::uint32_t flags, std::uint32_t flag) { return (flags & flag) != 0; }

// Left and top edges belong to a monitor, right and bottom edges do not.
bool on_monitor(const framework::MonitorArea& monitor, std::int64_t x, std::int64_t y) {
  return monitor.left <= x && x < std::int64_t{monitor.left} + monitor.width && monitor.top <= y &&
         y < std::int64_t{monitor.top} + monitor.height;
}

// Whether any corner of the rectangle at `corner` sized `width` by `height` lies on
// one of `monitors`.
bool any_corner_on_a_monitor(const std::vector<framework::MonitorArea>& monitors, framework::PhysicalPosition corner,
                             std::uint32_t width, std::uint32_t height) {
  const std::array<std::pair<std::int64_t, std::int64_t>, 4> corners{{
      {corner.x, corner.y},
      {std::int64_t{corner.x} + width, corner.y},
      {corner.x, std::int64_t{corner.y} + height},
      {std::int64_t{corner.x} + width, std::int64_t{corner.y} + height},
  }};
  for (const auto& monitor : monitors)
    for (const auto& [x, y] : corners)
      if (on_monitor(monitor, x, y)) return true;
  return false;
}

// A failing query counts as no.
bool asked(const Window::Query<bool>& answer) { return answer.value_or(false); }

// Far above any real table: a larger file is not one the program wrote.
constexpr std::size_t geometry_file_limit = std::size_t{1} << 20;

Window::Result show_and_focus(Window& window) {
  if (auto done = window.make_window_visible(); !done) return done;
  return window.give_window_focus();
}

// Applies `remembered` to `window` step by step, in this order; the first failing
// step ends it.
Window::Result apply_geometry(Window& window, const WindowGeometry& remembered, std::uint32_t flags) {
  if (has(flags, geometry_decorations))
    if (auto done = window.set_decorations(remembered.decorated); !done) return done;
  if (has(flags, geometry_position)) {
    // A maximized or full-screen window goes back where it was before it took that
    // state: its own place then is the one the state gave it.
    const framework::PhysicalPosition corner = remembered.maximized || remembered.fullscreen
                                                   ? framework::PhysicalPosition{remembered.prev_x, remembered.prev_y}
                                                   : framework::PhysicalPosition{remembered.x, remembered.y};
    auto monitors = window.available_monitors();
    if (!monitors) return std::unexpected(monitors.error());
    // Off every monitor the window keeps the place it was created at.
    if (any_corner_on_a_monitor(*monitors, corner, remembered.width, remembered.height))
      if (auto done = window.set_outer_position(corner); !done) return done;
  }
  if (has(flags, geometry_size))
    if (auto done = window.set_inner_size({remembered.width, remembered.height}); !done) return done;
  if (has(flags, geometry_maximized) && remembered.maximized)
    if (auto done = window.maximize(); !done) return done;
  if (has(flags, geometry_fullscreen))
    if (auto done = window.set_fullscreen(remembered.fullscreen); !done) return done;
  if (has(flags, geometry_visible) && remembered.visible) return show_and_focus(window);
  return {};
}

// What `window` is now, as far as `flags` go; "prev_x" and "prev_y" stay 0.
std::expected<WindowGeometry, FrameworkError> present_geometry(const Window& window, std::uint32_t flags) {
  WindowGeometry present = default_window_geometry;
  if (has(flags, geometry_size)) {
    auto size = window.inner_size();
    if (!size) return std::unexpected(size.error());
    present.width = size->width;
    present.height = size->height;
  }
  if (has(flags, geometry_position)) {
    auto position = window.outer_position();
    if (!position) return std::unexpected(position.error());
    present.x = position->x;
    present.y = position->y;
  }
  using StateQuery = Window::Query<bool> (Window::*)() const;
  const std::tuple<std::uint32_t, bool WindowGeometry::*, StateQuery> states[] = {
      {geometry_maximized, &WindowGeometry::maximized, &Window::is_maximized},
      {geometry_visible, &WindowGeometry::visible, &Window::is_visible},
      {geometry_decorations, &WindowGeometry::decorated, &Window::is_decorated},
      {geometry_fullscreen, &WindowGeometry::fullscreen, &Window::is_fullscreen},
  };
  for (const auto& [flag, member, query] : states) {
    if (!has(flags, flag)) continue;
    auto answer = (window.*query)();
    if (!answer) return std::unexpected(answer.error());
    present.*member = *answer;
  }
  return present;
}

}  // namespace

void RestoreGuard::take() {
  while (held_.test_and_set(std::memory_order_acquire)) held_.wait(true, std::memory_order_relaxed);
}

bool RestoreGuard::try_take() { return !held_.test_and_set(std::memory_order_acquire); }

void RestoreGuard::release() {
  held_.clear(std::memory_order_release);
  held_.notify_one();
}

std::expected<void, support::TextError> GeometryMemory::start(const framework::ApplicationHandle& app,
                                                              const nlohmann::json*) {
  identifier_ = app.manifest().configuration.identifier;
  load_geometry_table();
  return {};
}

void GeometryMemory::window_created(framework::Window& window) { track_new_window(window); }

void GeometryMemory::event_loop_ending(const framework::ApplicationHandle& app) { (void)save_geometry_table(app); }

std::optional<std::filesystem::path> GeometryMemory::geometry_file_path() const {
  auto folder = framework::roaming_data_folder();
  if (!folder) return std::nullopt;
  return *folder / identifier_ / settings_.file_name;
}

GeometryTable GeometryMemory::geometry_table() const {
  std::lock_guard lock(table_lock_);
  return table_;
}

void GeometryMemory::load_geometry_table() {
  GeometryTable loaded;
  if (auto path = geometry_file_path())
    if (auto text = support::read_regular_file(*path, geometry_file_limit))
      if (auto table = read_geometry_table(*text)) loaded = std::move(*table);
  std::lock_guard lock(table_lock_);
  table_ = std::move(loaded);
}

void GeometryMemory::track_new_window(Window& window) {
  const std::string label = window.label();
  const std::uint32_t flags = settings_.flags;
  (void)restore_window_geometry(window, label, flags);
  {
    std::lock_guard lock(table_lock_);
    table_.try_emplace(label, default_window_geometry);
  }
  // The window keeps its listeners no longer than it lives itself.
  window.subscribe_window_events([this, &window, label, flags](const framework::WindowEvent& event) {
    note_window_event(window, label, flags, event);
  });
}

Window::Result GeometryMemory::restore_window_geometry(Window& window, const std::string& label, std::uint32_t flags) {
  restore_guard_.take();
  Window::Result result;
  {
    std::lock_guard lock(table_lock_);
    const auto entry = table_.find(label);
    if (entry != table_.end() && entry->second != default_window_geometry) {
      result = apply_geometry(window, WindowGeometry(entry->second), flags);
    } else if (auto present = present_geometry(window, flags)) {
      // Nothing remembered: the window is recorded as it was created.
      table_.insert_or_assign(label, *present);
      if (has(flags, geometry_visible)) result = show_and_focus(window);
    } else {
      result = std::unexpected(present.error());
    }
  }
  restore_guard_.release();
  return result;
}

void GeometryMemory::note_window_event(Window& window, const std::string& label, std::uint32_t flags,
                                       const framework::WindowEvent& event) {
  if (const auto* moved = std::get_if<framework::WindowMoved>(&event)) {
    if (!has(flags, geometry_position)) return;
    if (!restore_guard_.try_take()) return;  // the restore's own move
    restore_guard_.release();
    if (asked(window.is_minimized())) return;
    std::lock_guard lock(table_lock_);
    if (auto entry = table_.find(label); entry != table_.end()) {
      entry->second.prev_x = std::exchange(entry->second.x, moved->position.x);
      entry->second.prev_y = std::exchange(entry->second.y, moved->position.y);
    }
  } else if (const auto* placed = std::get_if<framework::WindowPlaced>(&event)) {
    // Where the window was created, known only now: what was recorded at its creation
    // is corrected; it is no move, so "prev_x" and "prev_y" stay.
    if (!has(flags, geometry_position)) return;
    if (!restore_guard_.try_take()) return;
    restore_guard_.release();
    std::lock_guard lock(table_lock_);
    if (auto entry = table_.find(label); entry != table_.end()) {
      entry->second.x = placed->position.x;
      entry->second.y = placed->position.y;
    }
  } else if (const auto* resized = std::get_if<framework::WindowResized>(&event)) {
    if (!has(flags, geometry_size)) return;
    if (!restore_guard_.try_take()) return;  // the restore's own resize
    restore_guard_.release();
    // A maximized or full-screen window's size is not the one to come back to.
    if (asked(window.is_maximized()) || asked(window.is_fullscreen()) || asked(window.is_minimized())) return;
    std::lock_guard lock(table_lock_);
    if (auto entry = table_.find(label); entry != table_.end()) {
      entry->second.width = resized->size.width;
      entry->second.height = resized->size.height;
    }
  } else if (std::holds_alternative<framework::WindowCloseRequested>(event)) {
    std::lock_guard lock(table_lock_);
    if (auto entry = table_.find(label); entry != table_.end())
      (void)refresh_window_geometry(window, entry->second, flags);
  }
}

Window::Result GeometryMemory::refresh_window_geometry(const Window& window, WindowGeometry& entry,
                                                       std::uint32_t flags) {
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  if (has(flags, geometry_size | geometry_position | geometry_maximized)) {
    auto answer = window.is_maximized();
    if (!answer) return std::unexpected(answer.error());
    maximized = *answer;
  }
  if (has(flags, geometry_size | geometry_position)) {
    auto answer = window.is_minimized();
    if (!answer) return std::unexpected(answer.error());
    minimized = *answer;
  }
  if (has(flags, geometry_maximized)) entry.maximized = maximized;
  if (has(flags, geometry_size | geometry_position | geometry_fullscreen)) {
    auto answer = window.is_fullscreen();
    if (!answer) return std::unexpected(answer.error());
    fullscreen = *answer;
  }
  if (has(flags, geometry_fullscreen)) entry.fullscreen = fullscreen;
  if (has(flags, geometry_decorations)) {
    auto answer = window.is_decorated();
    if (!answer) return std::unexpected(answer.error());
    entry.decorated = *answer;
  }
  if (has(flags, geometry_visible)) {
    auto answer = window.is_visible();
    if (!answer) return std::unexpected(answer.error());
    entry.visible = *answer;
  }
  // A maximized, full-screen or minimized window's size and place are not the ones
  // to come back to.
  if (maximized || fullscreen || minimized) return {};
  if (has(flags, geometry_size)) {
    auto size = window.inner_size();
    if (!size) return std::unexpected(size.error());
    // A client area of no size is never one to restore.
    if (size->width != 0 && size->height != 0) {
      entry.width = size->width;
      entry.height = size->height;
    }
  }
  if (has(flags, geometry_position)) {
    auto position = window.outer_position();
    if (!position) return std::unexpected(position.error());
    entry.x = position->x;
    entry.y = position->y;
  }
  return {};
}

bool GeometryMemory::save_geometry_table(const framework::ApplicationHandle& app) {
  const auto path = geometry_file_path();
  if (!path) return false;
  std::lock_guard lock(table_lock_);
  for (auto& [label, entry] : table_)
    if (const Window* window = app.find_window_by_label(label))
      if (!refresh_window_geometry(*window, entry, settings_.flags)) return false;
  std::error_code failure;
  std::filesystem::create_directories(path->parent_path(), failure);
  if (failure) return false;
  // A new file renamed over the old one: a crash, a full disk or a power cut while
  // writing leaves the previous file whole.
  return support::replace_file_contents(*path, render_geometry_table(table_)).has_value();
}

}  // namespace components
