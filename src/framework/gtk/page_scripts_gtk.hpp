// Scripts the framework and its components add to the pages of a web view.
#pragma once
#include <webkit2/webkit2.h>

#include <string_view>

namespace framework::gtk {

// Adds `source` to every document `manager`'s web views load, the top frame's and
// every frame's inside it, at document start: before any script of the page itself.
void add_page_script(WebKitUserContentManager* manager, std::string_view source);

}  // namespace framework::gtk
