// The web-process side of the navigation decisions (web_process/), carried inside the
// program itself and handed to the engine at start.
//
// Carried inside rather than installed beside the program: the engine loads it from a
// folder, and any program built on the framework (the client, its test programs,
// wherever they are run from or installed) then has exactly the module it was built
// with, found without any setting, and cannot start without it: a web process
// without it would let navigations through undecided.
#pragma once
#include <webkit2/webkit2.h>

#include <expected>
#include <string>

#include "framework/error.hpp"

namespace framework::gtk {

// Writes the module into a fresh private folder (mode 0700) under the user's runtime
// folder, removed again when the process exits normally, and has every web process
// of `context` load it, told to ask `socket_name`. Call before the context's first
// web view exists.
std::expected<void, FrameworkError> install_page_guard(WebKitWebContext* context, const std::string& socket_name);

}  // namespace framework::gtk
