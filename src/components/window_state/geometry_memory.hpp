// Remembers each window's size, position and state between runs, in the window
// geometry file of the user's roaming settings folder.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "components/window_state/window_geometry.hpp"
#include "framework/application.hpp"
#include "support/text_error.hpp"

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

// Held for the whole of a restore. Move and resize notifications only try it: one
// that finds it held belongs to the restore, not to the user, and changes nothing.
// Unlike a mutex it may be tried by the thread that holds it.
class RestoreGuard {
 public:
  void take();
  bool try_take();
  void release();

 private:
  std::atomic_flag held_;
};

class GeometryMemory final : public framework::Component {
 public:
  explicit GeometryMemory(GeometrySettings settings = {}) : settings_(std::move(settings)) {}
  std::string_view registry_name() const override { return "window-state"; }
  const GeometrySettings& settings() const { return settings_; }

  // Start-up: notes the application identifier, then load_geometry_table.
  std::expected<void, support::TextError> start(const framework::ApplicationHandle& app,
                                                const nlohmann::json*) override;
  // track_new_window.
  void window_created(framework::Window& window) override;
  // save_geometry_table; the outcome is dropped.
  void event_loop_ending(const framework::ApplicationHandle& app) override;

  // Where the file is: the roaming folder, the application identifier, the file
  // name. None when the system gives no roaming folder.
  std::optional<std::filesystem::path> geometry_file_path() const;

  // Replaces the table with the file's content; an empty table when there is no
  // folder or file, or the path names no regular file, or the file is larger than
  // 1 MiB, cannot be read or is unusable. Never waits on the path. Silent.
  void load_geometry_table();

  // Restores `window` from its entry (or records it as it is when nothing is
  // remembered), makes sure it has an entry, and follows its notifications.
  void track_new_window(framework::Window& window);

  // Keeps the entry of the window labelled `label` current.
  void note_window_event(framework::Window& window, const std::string& label, std::uint32_t flags,
                         const framework::WindowEvent& event);

  // Refreshes the entries of windows that still exist, then replaces the file with
  // the whole table. Nothing is written when a refresh, the folder or the write
  // fails; the previous file then stays whole. Returns whether the file was written.
  bool save_geometry_table(const framework::ApplicationHandle& app);

  // A copy of the table as it stands.
  GeometryTable geometry_table() const;

 private:
  framework::Window::Result restore_window_geometry(framework::Window& window, const std::string& label,
                                                    std::uint32_t flags);
  static framework::Window::Result refresh_window_geometry(const framework::Window& window, WindowGeometry& entry,
                                                           std::uint32_t flags);

  GeometrySettings settings_;
  std::string identifier_;
  // Lock order: restore_guard_ before table_lock_.
  RestoreGuard restore_guard_;
  mutable std::mutex table_lock_;
  GeometryTable table_;
};

}  // namespace components
