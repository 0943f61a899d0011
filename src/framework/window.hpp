// Windows owned by the framework, each with one web view, found again by label.
#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/error.hpp"
#include "support/web_address.hpp"

namespace framework {

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A monitor's full rectangle in physical pixels.
struct MonitorArea {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Notifications of a window, delivered on the event-loop thread.
struct WindowMoved {
  PhysicalPosition position;  // the new outer position
};
// A new window has been given its first place: the outer position it was created
// for. Not a move: a system that frames and places a window only when it first
// appears can tell where the window is only then.
struct WindowPlaced {
  PhysicalPosition position;  // the outer position the window appeared at
};
struct WindowResized {
  PhysicalSize size;  // the new inner (client-area) size
};
struct WindowCloseRequested {};
using WindowEvent = std::variant<WindowMoved, WindowPlaced, WindowResized, WindowCloseRequested>;
using WindowEventCallback = std::function<void(const WindowEvent&)>;

// Asked on the event-loop thread before every top-level navigation of a window's web
// view; false cancels the navigation before it starts.
using NavigationCallback = std::function<bool(const support::WebAddress&)>;

// Asked on the event-loop thread when a server asks a window's web view for
// credentials (HTTP authentication), with the address of the origin that asks
// (scheme, host and port); false cancels the request without showing anything.
// Without one, the engine asks the user as it always does.
using CredentialsCallback = std::function<bool(const support::WebAddress&)>;

class WindowDescription {
 public:
  // `content` is an external web address (network content, not embedded assets).
  static WindowDescription new_window_description(std::string label, support::WebAddress content);

  WindowDescription& assign_window_title(std::string title);
  WindowDescription& assign_inner_size(LogicalSize size);
  WindowDescription& assign_min_inner_size(LogicalSize size);
  WindowDescription& assign_centred(bool centred = true);
  WindowDescription& attach_navigation_guard(NavigationCallback callback);
  WindowDescription& attach_credentials_policy(CredentialsCallback callback);

  const std::string& label() const { return label_; }
  const support::WebAddress& content() const { return content_; }
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<LogicalSize>& inner_size() const { return inner_size_; }
  const std::optional<LogicalSize>& min_inner_size() const { return min_inner_size_; }
  bool centred() const { return centred_; }
  NavigationCallback take_navigation_callback() { return std::move(on_navigation_); }
  const CredentialsCallback& credentials_policy() const { return on_credentials_; }

 private:
  WindowDescription(std::string label, support::WebAddress content)
      : label_(std::move(label)), content_(std::move(content)) {}
  std::string label_;
  support::WebAddress content_;
  std::optional<std::string> title_;
  std::optional<LogicalSize> inner_size_;
  std::optional<LogicalSize> min_inner_size_;
  bool centred_ = false;
  NavigationCallback on_navigation_;
  CredentialsCallback on_credentials_;
};

// Title used when a description sets none.
inline constexpr std::string_view default_window_title = "Application";

class Window {
 public:
  virtual ~Window() = default;
  using Result = std::expected<void, FrameworkError>;
  template <class T>
  using Query = std::expected<T, FrameworkError>;

  virtual const std::string& label() const = 0;

  virtual Query<PhysicalSize> inner_size() const = 0;
  virtual Query<PhysicalPosition> outer_position() const = 0;
  virtual Query<bool> is_maximized() const = 0;
  virtual Query<bool> is_minimized() const = 0;
  virtual Query<bool> is_visible() const = 0;
  virtual Query<bool> is_decorated() const = 0;
  virtual Query<bool> is_fullscreen() const = 0;

  virtual Result restore_from_minimized() = 0;
  virtual Result make_window_visible() = 0;
  virtual Result give_window_focus() = 0;
  virtual Result set_decorations(bool on) = 0;
  virtual Result set_outer_position(PhysicalPosition position) = 0;
  virtual Result set_inner_size(PhysicalSize size) = 0;
  virtual Result maximize() = 0;
  virtual Result set_fullscreen(bool on) = 0;

  // The system's monitors, in its enumeration order.
  virtual Query<std::vector<MonitorArea>> available_monitors() const = 0;

  // Adds a listener for this window's notifications, kept for the window's life.
  // A close request is delivered before the window goes away.
  virtual void subscribe_window_events(WindowEventCallback callback) = 0;
};

}  // namespace framework
