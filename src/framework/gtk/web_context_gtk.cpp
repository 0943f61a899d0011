/*
 * Builds the one web context the application's views share: a website data manager rooted in the
 * profile folders, SQLite cookies in the data folder, and an internal scheme answered from the
 * asset provider and marked secure. The navigation decision channel is set up first and the
 * request guard last. If either fails, no engine is returned and the context is released.
 */
#include "framework/gtk/web_context_gtk.hpp"

#include <gio/gio.h>

#include "framework/navigation/request_guard_gtk.hpp"

namespace framework::gtk {
namespace {

// Data for the scheme handler. `assets` may be null, and then every request is answered as not
// found.
struct AssetScheme {
  std::shared_ptr<const AssetProvider> assets;
};

// A missing path is looked up as the empty string. A request with no matching asset fails with
// G_IO_ERROR_NOT_FOUND, naming the full requested address.
void answer_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const AssetScheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<LocalAsset> asset;
  if (scheme->assets) asset = find_local_asset(*scheme->assets, path ? path : "");
  if (!asset) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no asset at %s", webkit_uri_scheme_request_get_uri(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const std::string type(asset_content_type(asset->key));
  // Read before the content is moved out below, since the moved-from vector's size can no longer
  // be relied on.
  const gsize length = asset->content.size();
  // The stream owns the bytes until the engine has read them.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->content));
  GBytes* owned = g_bytes_new_with_free_func(
      bytes->data(), length, [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(owned);
  // The memory stream holds its own reference to the bytes, so this one can go. The vector is
  // deleted only when the stream lets go.
  g_bytes_unref(owned);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), type.c_str());
  g_object_unref(stream);
}

// Joins with the platform separator and copies the result, so the caller owns no GLib memory.
std::string join(const char* base, const std::string& name) {
  gchar* joined = g_build_filename(base, name.c_str(), nullptr);
  std::string result(joined);
  g_free(joined);
  return result;
}

}  // namespace

// For identifier "app", this gives "app" under the user's data folder for data and "app" under the
// user's cache folder for the cache.
ProfileDirectories profile_directories(const std::string& identifier) {
  return {join(g_get_user_data_dir(), identifier), join(g_get_user_cache_dir(), identifier)};
}

std::expected<WebEngine, FrameworkError> make_web_context(const ProfileDirectories& directories,
                                                          std::shared_ptr<const AssetProvider> assets) {
  // Set up before any engine object exists, so this failure needs no cleanup.
  auto decisions = DecisionChannel::listen();
  if (!decisions) return std::unexpected(decisions.error());
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", directories.data.c_str(), "base-cache-directory", directories.cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);

  const std::string cookies = join(directories.data.c_str(), "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data_manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // The context holds the data manager from here on, so this reference can go.
  g_object_unref(data_manager);

  // Lives as long as the context, which lives as long as the process.
  auto* scheme = new AssetScheme{std::move(assets)};
  const std::string scheme_name(internal_scheme);
  webkit_web_context_register_uri_scheme(context, scheme_name.c_str(), answer_asset_request, scheme,
                                         [](gpointer held) { delete static_cast<AssetScheme*>(held); });
  // Like the https origin it stands for on other systems: a secure context.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme_name.c_str());

  // The guard is loaded against the channel created above, which the returned engine keeps alive
  // alongside the context.
  if (auto installed = load_request_guard(context, **decisions); !installed) {
    g_object_unref(context);
    return std::unexpected(installed.error());
  }
  // The caller owns the context's reference and the channel.
  return WebEngine{context, std::move(*decisions)};
}

}  // namespace framework::gtk
