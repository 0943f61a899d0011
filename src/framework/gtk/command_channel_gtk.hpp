// Wires the page-to-native command channel into a web view's content manager.
#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "framework/application.hpp"
#include "framework/command_channel.hpp"

namespace framework::gtk {

// Tells, at each request, which window and web view it came from and the page's
// origin (what the access rules are matched against).
using CallerDescriber = std::function<CommandCaller()>;

// Registers the channel's script message handler on `manager` and returns the
// channel's page-side script, for the caller to add among the page scripts
// (add_page_scripts), injected at document start into every frame of every page,
// before any script of the page itself. Pages (and the components' page scripts,
// whichever order they were added in) then call window.__nativeChannel.invoke(target,
// command, args), which answers a promise: the result, or a rejection with the error
// text. Every request is decided by the application's access authority before any
// component is looked up. Without `describe_caller` a request comes from an unnamed
// window and web view with an unknown origin. Call once per manager, on the
// event-loop thread (a second call registers nothing and returns no script); the
// handler keeps a copy of `app` for the manager's life.
[[nodiscard]] std::string install_command_channel(WebKitUserContentManager* manager, const ApplicationHandle& app,
                                                  CallerDescriber describe_caller = {});

}  // namespace framework::gtk
