#include "components/updater/install/update_download.hpp"

#include <algorithm>

#include "components/updater/check/http_client.hpp"

namespace components {
namespace {

bool same_header_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

RequestHeaders download_headers(const RequestHeaders& configured) {
  RequestHeaders headers = configured;
  const bool has_accept =
      std::ranges::any_of(headers, [](const auto& header) { return same_header_name(header.first, "Accept"); });
  if (!has_accept) headers.emplace_back("Accept", "application/octet-stream");
  return headers;
}

}  // namespace

std::expected<std::string, UpdateError> download_update_package(const AvailableUpdate& update) {
  auto client = HttpClient::build(update_component_user_agent(), update.request_options);
  if (!client) return std::unexpected(UpdateError{client.error().text});
  auto response = client->get(update.download_url, download_headers(update.headers));
  if (!response) return std::unexpected(UpdateError{response.error().text});
  if (response->status < 200 || response->status > 299)
    return std::unexpected(
        UpdateError{"`Download request failed with status: " + describe_status(response->status) + "`"});
  if (!response->body) return std::unexpected(UpdateError{response->body.error().text});
  return std::move(*response->body);
}

}  // namespace components
