/*
 * Opens an address through GIO, either with the default handler for its scheme or with a given
 * command line. Each GError is turned into a platform FrameworkError.
 */
#include <gio/gio.h>

#include <string>

#include "framework/address_opener.hpp"

namespace framework {
namespace {

FrameworkError take_error(GError* error) {
  // A null GError still yields an error, "unknown failure"; the message is copied into the result
  // before the GError is freed.
  FrameworkError result(FrameworkError::Kind::platform, error ? error->message : "unknown failure");
  if (error) g_error_free(error);
  return result;
}

}  // namespace

std::expected<void, FrameworkError> open_with_default_handler(std::string_view address) {
  const std::string uri(address);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::unexpected(take_error(error));
  return {};
}

std::expected<void, FrameworkError> open_with_program(std::string_view address, std::string_view program) {
  const std::string uri(address);
  const std::string command(program);
  GError* error = nullptr;
  // The command line must accept URIs, or launching it with one would not pass the address.
  GAppInfo* app = g_app_info_create_from_commandline(command.c_str(), nullptr, G_APP_INFO_CREATE_SUPPORTS_URIS, &error);
  if (!app) return std::unexpected(take_error(error));
  // The list borrows uri's buffer; only its cells are freed, and uri lives past the launch.
  GList* uris = g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  const gboolean launched = g_app_info_launch_uris(app, uris, nullptr, &error);
  g_list_free(uris);
  g_object_unref(app);
  if (!launched) return std::unexpected(take_error(error));
  return {};
}

}  // namespace framework
