// The window's side of the decision on top-level navigations: answers the web
// processes' questions (see web_process/page_guard_extension.cpp) on the event-loop
// thread, each with the navigation policy of the web view it is about.
#pragma once
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/error.hpp"
#include "framework/page_owners.hpp"

namespace framework::gtk {

class TopLevelNavigations {
 public:
  // Says whether the top frame may load an address; runs on the event-loop thread.
  using Decider = std::function<bool(std::string_view address)>;

  // Listens on a fresh abstract socket with an unguessable name; only processes of
  // the same user are answered.
  static std::expected<std::unique_ptr<TopLevelNavigations>, FrameworkError> listen();
  ~TopLevelNavigations();
  TopLevelNavigations(const TopLevelNavigations&) = delete;
  TopLevelNavigations& operator=(const TopLevelNavigations&) = delete;

  // What the web processes connect to.
  const std::string& socket_name() const { return name_; }

  // From now on the top-level navigations of `view` are decided by `decide`, until
  // `forget`. A question is about the view its page belongs to (PageOwners); one
  // about a page of no such view is answered with a refusal.
  void decide_for(WebKitWebView* view, Decider decide);
  void forget(WebKitWebView* view);

 private:
  struct Connection {
    TopLevelNavigations* owner;
    int fd;
    guint source;
    std::string buffer;
  };

  TopLevelNavigations(int fd, std::string name);
  static gboolean on_incoming(int fd, GIOCondition, gpointer self);
  static gboolean on_readable(int fd, GIOCondition condition, gpointer connection);
  void close_connection(Connection* connection);
  bool answer(std::uint64_t page, std::string_view address);

  int listener_;
  std::string name_;
  guint listener_source_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::map<WebKitWebView*, Decider> views_;
  PageOwners owners_;
};

}  // namespace framework::gtk
