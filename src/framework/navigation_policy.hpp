// Which navigations of a web view reach its navigation callback, and when.
//
// The callback decides top-level navigations only, never those of frames inside the
// page. The web engine beneath does not always tell the two apart when a navigation
// is requested, so a navigation is decided at the first point where it is known to
// be top-level: when it is requested, if it is known then (the window's own load of
// its content, a link followed or a form sent in the top frame) or if the engine
// cannot load its scheme at all (only the system could open it); otherwise when the
// first response for the main frame's document arrives, before anything of it is
// shown, or when the main frame's load fails before any response (an unreachable
// host still goes to the callback). Addresses that do not parse are refused.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/window.hpp"

namespace framework {

class NavigationPolicy {
 public:
  explicit NavigationPolicy(NavigationCallback callback) : callback_(std::move(callback)) {}

  // A navigation about to be requested, in any frame. `known_top_level` says that it
  // is to be decided now (see above); `engine_loads` that the engine can load its
  // scheme. Returns whether it may start.
  bool decide_request(std::string_view address, bool known_top_level, bool engine_loads);

  // The first response for the main frame's document. Returns whether it may be shown.
  bool decide_main_frame_response(std::string_view address);

  // The main frame's load failed (not by a refusal of ours). Returns whether the
  // engine may show its failure; a navigation not yet decided is decided now.
  bool decide_failed_main_frame_load(std::string_view address) { return decide_main_frame_response(address); }

  // Releases the callback (and what it holds) once the web view is gone.
  void release() { callback_ = nullptr; }

 private:
  NavigationCallback callback_;
  // The top-level navigation already decided when it was requested, so its response
  // is not decided twice.
  std::optional<std::string> decided_;
};

}  // namespace framework
