// Remembers each window's size, position and state between runs.
#pragma once
#include <cstdint>
#include <string>

#include "framework/application.hpp"

namespace components {

enum GeometryFlags : std::uint32_t {
  geometry_size = 1,
  geometry_position = 2,
  geometry_maximized = 4,
  geometry_visible = 8,
  geometry_decorations = 16,
  geometry_fullscreen = 32,
  geometry_all = 63,
};

struct GeometrySettings {
  std::string file_name = ".window-state.json";
  std::uint32_t flags = geometry_all;
};

class GeometryMemory final : public framework::Component {
 public:
  explicit GeometryMemory(GeometrySettings settings = {}) : settings_(std::move(settings)) {}
  std::string_view registry_name() const override { return "window-state"; }
  const GeometrySettings& settings() const { return settings_; }

 private:
  GeometrySettings settings_;
};

}  // namespace components
