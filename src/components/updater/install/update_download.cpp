/*
 * Downloads an update package with one GET built from the update's request options, adding a
 * default Accept header. It returns the whole body as a string, or the failure of the client
 * setup, the request, the status or the body.
 */
#include "components/updater/install/update_download.hpp"

#include "components/updater/check/http_client.hpp"

namespace components {
namespace {

RequestHeaders download_headers(const RequestHeaders& configured) {
  RequestHeaders headers = configured;
  // A configured Accept header is kept as it is.
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/octet-stream");
  return headers;
}

}  // namespace

std::expected<std::string, UpdateError> download_update_package(const AvailableUpdate& update) {
  auto client = HttpClient::build(update.request_options);
  if (!client) return std::unexpected(std::move(client.error()));
  // The package is held whole in memory; one buffer of its announced length.
  auto response = client->get(update.download_url, download_headers(update.headers),
                              BodyRules{.limit = std::nullopt, .reserve_announced_length = true});
  if (!response) return std::unexpected(std::move(response.error()));
  if (response->status < 200 || response->status > 299)
    return std::unexpected(
        UpdateError{"`Download request failed with status: " + describe_status(response->status) + "`"});
  // The body's own failure is reported only when the status is in the 2xx range.
  if (!response->body) return std::unexpected(std::move(response->body.error()));
  return std::move(*response->body);
}

}  // namespace components
