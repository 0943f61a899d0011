#include "framework/gtk/page_scripts_gtk.hpp"

namespace framework::gtk {

void add_page_scripts(WebKitUserContentManager* manager, std::span<const std::string> sources) {
  if (sources.empty()) return;
  std::string text;
  for (const std::string& source : sources) {
    // A block of its own: a source that throws ends there, and the next one runs.
    text += "try {\n";
    text += source;
    text += "\n} catch (error) { console.error(error); }\n";
  }
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace framework::gtk
