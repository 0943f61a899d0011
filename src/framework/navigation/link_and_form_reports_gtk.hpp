// Tells which navigations the user started in the top frame of a web view. The engine
// asks about every frame's navigations alike; a script in the top frame only, in a
// script world of its own that the page cannot reach, reports each link the user
// follows and each form the user sends there before the engine asks about the
// navigation it starts.
#pragma once
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace framework::gtk {

class LinkAndFormReports {
 public:
  LinkAndFormReports() = default;
  LinkAndFormReports(const LinkAndFormReports&) = delete;
  LinkAndFormReports& operator=(const LinkAndFormReports&) = delete;
  ~LinkAndFormReports();

  // Adds the reporting script and its message handler to `manager`.
  void install(WebKitUserContentManager* manager);

  // Whether a navigation to `address` of `type` is the one the top frame reported
  // last, while the event that made the report is being handled; the report is used
  // up either way.
  bool take(std::string_view address, WebKitNavigationType type);

 private:
  static void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

  WebKitUserContentManager* manager_ = nullptr;
  std::string report_;       // the number of the report in hand, until its event is over
  std::string link_;         // the address of the link last followed
  std::string form_action_;  // the action of the form last sent, without its query
};

}  // namespace framework::gtk
