// Scripts the framework and its components add to the pages of a web view.
#pragma once
#include <webkit2/webkit2.h>

#include <span>
#include <string>

namespace framework::gtk {

// Adds `sources` to every document `manager`'s web views load, the top frame's and
// every frame's inside it, at document start: before any script of the page itself.
// They go in as one script, which the engine takes up once per document instead of
// once per source; each source still runs in its turn, whether or not one before it
// failed.
void add_page_scripts(WebKitUserContentManager* manager, std::span<const std::string> sources);

}  // namespace framework::gtk
