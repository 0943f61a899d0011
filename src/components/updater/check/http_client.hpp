// A small blocking HTTP(S) client for the update component: one GET per call, the
// whole body kept in memory. TLS peer and host-name checks are on unless the request
// options turn them off; proxies come from the usual environment variables; only
// http and https are spoken, also across redirects (followed, at most 10).
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "components/updater/available_update.hpp"
#include "support/web_address.hpp"

namespace components {

struct HttpError {
  std::string text;  // may name the request address
};

struct HttpResponse {
  int status = 0;
  std::string reason;      // the server's reason phrase as sent (HTTP/2 sends none)
  RequestHeaders headers;  // of the final response, names as sent
  // The body, read to its end; an error when the transfer broke off after the
  // response had begun.
  std::expected<std::string, HttpError> body;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Whether `headers` has one named `name` (header names ignore ASCII case).
bool has_header(const RequestHeaders& headers, std::string_view name);

// The standard reason phrase of a status code ("Not Found" for 404), none for a code
// without one.
std::optional<std::string_view> standard_reason_phrase(int status);

// "404 Not Found", or "599 <unknown status code>" for a code without a phrase.
std::string describe_status(int status);

// The User-Agent of every request the update component makes.
std::string update_component_user_agent();

class HttpClient {
 public:
  // A client that sends `user_agent` with every request.
  static std::expected<HttpClient, HttpError> build(std::string user_agent, const RequestOptions& options);

  // GET `address` with `headers` (in order, as given). An error means no response
  // arrived at all (connection, TLS, protocol or redirect failure).
  std::expected<HttpResponse, HttpError> get(const support::WebAddress& address, const RequestHeaders& headers) const;

 private:
  HttpClient(std::string user_agent, RequestOptions options) : user_agent_(std::move(user_agent)), options_(options) {}
  std::string user_agent_;
  RequestOptions options_;
};

}  // namespace components
