// What is remembered of one window, and the table of every window's record by label.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

namespace components {

// Sizes are of the client area, positions of the outer frame; all in physical pixels.
struct WindowGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // What x and y held before the most recent recorded move.
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// A record equal to the default one counts as nothing remembered.
inline constexpr WindowGeometry default_window_geometry{};

// Labels compare byte for byte; entries are added and changed, never removed.
using GeometryTable = std::unordered_map<std::string, WindowGeometry>;

}  // namespace components
