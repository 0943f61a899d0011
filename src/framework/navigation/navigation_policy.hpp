// Which navigations of a web view reach its navigation callback, and when: the one
// decision of the navigation route (this folder), and every way into it.
//
// The callback decides top-level navigations only, never those of frames inside the
// page. Each is decided before any request for it leaves the machine: when the
// navigation is requested, if it is known then to be the top frame's, else when the
// top frame's document request (or a redirect of it) is about to be sent; a refusal
// means the request is never sent. Addresses that do not parse are refused without
// asking.
//
// The ways in, in the order a navigation meets them:
// 1. The engine asks the window about a navigation it is starting, of any frame
//    (web_view_gtk.cpp, decide-policy). The window's own load of its content, a link
//    followed or a form sent in the top frame (LinkAndFormReports) are known to be the
//    top frame's: decide_known_top_level, here and now; a refusal leaves the page as
//    it was. Any other navigation goes on, unless a web process is not known to run
//    the request guard (GuardPresence): then it waits for its greeting, and is
//    refused when none comes.
// 2. In the web process, the request guard (web_process/request_guard.cpp) holds each
//    request about to be sent, picks out the top frame's document requests and their
//    redirects (top_document_request.hpp), and asks the window over the private socket
//    (decision_records.hpp, DecisionChannel), which finds the web view the page belongs
//    to (PageOwners) and asks decide_top_level: a request of a navigation allowed in 1
//    is let go without asking the callback again. A refused request is sent to an
//    address that fails at once.
// Nothing else reaches the callback; a frame's navigation never does.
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
