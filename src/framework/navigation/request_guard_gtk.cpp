/*
 * Locates the request guard module in a folder beside the executable and makes it the context's
 * web-extension directory. On each web-process launch the process is handed the channel's socket
 * name and a fresh token as initialization data. The paths live in file-level strings so
 * request_guard_present can check the module again after setup.
 */
#include "framework/navigation/request_guard_gtk.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/system_process.hpp"

namespace framework::gtk {
namespace {

constexpr const char* module_folder_name = "web-process";
constexpr const char* module_file_name = "liboltrevan_request_guard.so";

// Empty until load_request_guard runs, so request_guard_present is false before it.
std::string module_folder;
std::string module_file;

void on_web_process_launching(WebKitWebContext* context, gpointer data) {
  auto* navigations = static_cast<DecisionChannel*>(data);
  const guint64 process = navigations->web_process_launching();
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(st)", navigations->socket_name().c_str(), process));
}

}  // namespace

std::expected<void, FrameworkError> load_request_guard(WebKitWebContext* context, DecisionChannel& navigations) {
  const auto executable = framework::system::own_executable_path();
  if (!executable)
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::platform,
                       "navigation decisions: where the program is: " + executable.error().display_text()));
  const auto folder = executable->parent_path() / module_folder_name;
  module_folder = folder.string();
  module_file = (folder / module_file_name).string();
  // Checked before anything is set on the context, so a missing module leaves the context
  // untouched.
  if (!request_guard_present())
    return std::unexpected(
        FrameworkError(FrameworkError::Kind::platform, "navigation decisions: no module at " + module_file));
  webkit_web_context_set_web_extensions_directory(context, module_folder.c_str());
  // The handler keeps a raw pointer, so the channel must outlive the context's signal connection.
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_web_process_launching), &navigations);
  return {};
}

// Re-checks readability on every call, so a module removed after setup is noticed.
bool request_guard_present() { return !module_file.empty() && access(module_file.c_str(), R_OK) == 0; }

}  // namespace framework::gtk
