// The web-process side of the navigation decisions (web_process/): a module that the
// engine loads into each web process it launches, from a folder.
//
// The module is a file of the installation: `web-process/` beside the executable (the
// build puts it there, next to every program built on the framework). Why there, and
// not written out at run time: the engine maps it into every web process it launches
// for as long as the program runs, so it must stay where code may be mapped and where
// nothing removes it meanwhile. The executable's own folder is both: the system has
// just run code from it, and it holds the installation, not passing files (the
// runtime, cache and temporary folders may be mounted without execution, emptied by a
// cleaner while the program runs, or not writable at all). Nothing is written, so
// nothing is left behind however the program ends.
#pragma once
#include <webkit2/webkit2.h>

#include <expected>

#include "framework/error.hpp"
#include "framework/navigation/decision_channel_gtk.hpp"

namespace framework::gtk {

// Has every web process of `context` load the module, told to greet and ask
// `navigations`, which outlives the context. Fails when the module is not beside the
// executable. Call before the context's first web view exists.
std::expected<void, FrameworkError> load_request_guard(WebKitWebContext* context, DecisionChannel& navigations);

// Whether the module is still there for the next web process to load.
bool request_guard_present();

}  // namespace framework::gtk
