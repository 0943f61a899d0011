// Which navigations of a web view reach its navigation callback, and when.
//
// The callback decides top-level navigations only, never those of frames inside the
// page. Each is decided before any request for it leaves the machine: when the
// navigation is requested, if it is known then to be the top frame's, else when the
// top frame's document request (or a redirect of it) is about to be sent; a refusal
// means the request is never sent. Addresses that do not parse are refused without
// asking.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "framework/window.hpp"

namespace framework {

class NavigationPolicy {
 public:
  explicit NavigationPolicy(NavigationCallback callback) : callback_(std::move(callback)) {}

  // A navigation to `address` known to be the top frame's is being requested.
  // Returns whether it may start.
  bool decide_known_top_level(std::string_view address);

  // The top frame is about to request `address`. Returns whether the request may go.
  // The request of a navigation allowed when it was requested is not asked about
  // again.
  bool decide_top_level(std::string_view address);

  // Releases the callback (and what it holds) once the web view is gone.
  void release() { callback_ = nullptr; }

 private:
  NavigationCallback callback_;
  // The last navigation allowed when it was requested, until its request is sent.
  std::optional<std::string> allowed_;
};

}  // namespace framework
