/*
 * Writes the web-process module embedded in the program into a private folder under the user's
 * runtime folder, then points the given context's web extensions at that folder and hands each web
 * process `socket_name` as its initialization data. The folder and file are created at most once
 * per process; later calls only configure the context again. Both are removed at normal exit.
 */
#include "framework/gtk/page_guard_module_gtk.hpp"

#include <glib/gstdio.h>

#include <cstdlib>

// The module's bytes, put into the program by the build (page_guard_module_data.cpp).
extern "C" const unsigned char page_guard_module_start[];
extern "C" const unsigned char page_guard_module_end[];

namespace framework::gtk {
namespace {

constexpr const char* module_file = "page-guard.so";

// Empty until a folder has been created; once set, later calls skip creating and writing and go
// straight to configuring the context.
std::string installed_folder;
std::string installed_file;

void remove_installed_module() {
  if (!installed_file.empty()) g_remove(installed_file.c_str());
  if (!installed_folder.empty()) g_rmdir(installed_folder.c_str());
}

FrameworkError install_error(const std::string& text) {
  return FrameworkError(FrameworkError::Kind::platform, "navigation decisions: " + text);
}

}  // namespace

std::expected<void, FrameworkError> install_page_guard(WebKitWebContext* context, const std::string& socket_name) {
  if (installed_folder.empty()) {
    gchar* folder = g_build_filename(g_get_user_runtime_dir(), "web-process-XXXXXX", nullptr);
    if (!g_mkdtemp_full(folder, 0700)) {
      const std::string text = std::string("cannot create ") + folder;
      g_free(folder);
      return std::unexpected(install_error(text));
    }
    installed_folder = folder;
    g_free(folder);
    gchar* file = g_build_filename(installed_folder.c_str(), module_file, nullptr);
    installed_file = file;
    g_free(file);
    // Registered as soon as the paths are known, so the folder is removed at exit even when
    // writing the file below fails.
    std::atexit(remove_installed_module);
    GError* error = nullptr;
    const auto size = static_cast<gssize>(page_guard_module_end - page_guard_module_start);
    if (!g_file_set_contents_full(installed_file.c_str(), reinterpret_cast<const gchar*>(page_guard_module_start), size,
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0500, &error)) {
      const std::string text = error->message;
      g_error_free(error);
      return std::unexpected(install_error(text));
    }
  }
  // Every web process of `context` loads its module from this folder.
  webkit_web_context_set_web_extensions_directory(context, installed_folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(socket_name.c_str()));
  return {};
}

}  // namespace framework::gtk
