// The window's side of the decision on top-level navigations: answers the web
// processes' questions (see web_process/request_guard.cpp) on the event-loop
// thread, each with the navigation policy of the web view it is about, and takes
// their greetings, which tell whether the guard runs in every web process.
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
#include "framework/local_socket_server.hpp"
#include "framework/navigation/guard_presence.hpp"
#include "framework/navigation/page_owners.hpp"

namespace framework::gtk {

class DecisionChannel {
 public:
  // Says whether the top frame may load an address; runs on the event-loop thread.
  using Decider = std::function<bool(std::string_view address)>;

  // Listens on a fresh abstract socket with an unguessable name; only processes of
  // the same user are answered.
  static std::expected<std::unique_ptr<DecisionChannel>, FrameworkError> listen();
  ~DecisionChannel();
  DecisionChannel(const DecisionChannel&) = delete;
  DecisionChannel& operator=(const DecisionChannel&) = delete;

  // What the web processes connect to.
  const std::string& socket_name() const { return name_; }

  // From now on the top-level navigations of `view` are decided by `decide`, until
  // `forget`. A question is about the view its page belongs to (PageOwners); one
  // about a page of no such view is answered with a refusal.
  void decide_for(WebKitWebView* view, Decider decide);
  void forget(WebKitWebView* view);

  // A web process is being launched; the token its module greets with.
  std::uint64_t web_process_launching();

  // Whether the module is known to run in every web process launched, and is there
  // for the next one. Until it is, no page may load anything.
  GuardPresence::State guard_state() const;

  // Calls `settled` once guard_state() is no longer pending: with true when the guard
  // is present, false when it is missing. At once when it is not pending now.
  void when_guard_settles(std::function<void(bool present)> settled);

 private:
  DecisionChannel(int fd, std::string name);
  LocalSocketServer::Reply serve(std::string_view record);
  bool answer(std::uint64_t page, std::string_view address);
  static gboolean on_greeting_deadline(gpointer self);
  void settle_waiters();

  int listener_;
  std::string name_;
  std::unique_ptr<LocalSocketServer> server_;
  std::map<WebKitWebView*, Decider> views_;
  PageOwners owners_;
  GuardPresence presence_;
  std::vector<std::function<void(bool)>> waiting_for_guard_;
  guint deadline_source_ = 0;
};

}  // namespace framework::gtk
