// A small blocking HTTP(S) client for the update component: one GET per call, the
// whole body of a successful response kept in memory. TLS peer and host-name checks
// are on unless the request options turn them off; proxies come from the usual
// environment variables; only http and https are spoken. Redirects are followed (at
// most 10), but a request that began over https never goes on over plain http. Error
// texts name the address without its user name and password.
#pragma once
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "components/updater/available_update.hpp"
#include "support/web_address.hpp"

namespace components {

struct HttpResponse {
  int status = 0;
  std::string reason;      // the server's reason phrase as sent (HTTP/2 sends none)
  RequestHeaders headers;  // of the final response, names as sent
  // The body of a status from 200 to 299, read to its end; an error when the transfer
  // broke off after the response had begun. A final response with any other status
  // ends the transfer as soon as its headers are complete: its body is never read (an
  // error that says so), however long it is or would be.
  std::expected<std::string, UpdateError> body;

  // The first header of that name, compared without regard to ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;
};

// How much of a body is read, and how it is held.
struct BodyRules {
  // The most bytes read; past it the body is an error that says so. None: no bound.
  std::optional<std::size_t> limit;
  // One buffer of the announced length, rather than doublings that can hold twice a
  // large package at once; only for a response that announces a plain length.
  bool reserve_announced_length = false;
};

// What is reserved for the body of a response with these headers: the announced
// Content-Length when the rules ask for it, the response is not chunked and the
// length is within reason (4 GiB); otherwise nothing, and the body grows with what
// arrives.
std::size_t body_reservation(const RequestHeaders& response_headers, const BodyRules& rules);

// The address as error texts name it: without user name and password.
std::string address_for_messages(const support::WebAddress& address);

// The certificate authorities a request trusts when `extra` (a PEM file) is named:
// the system's bundle at `system_bundle` (none when empty or unreadable) followed by
// `extra`; an error when `extra` cannot be read.
std::expected<std::string, UpdateError> combined_authorities(const std::string& system_bundle,
                                                             const std::string& extra);

// Whether `headers` has one named `name` (header names ignore ASCII case).
bool has_header(const RequestHeaders& headers, std::string_view name);

// The standard reason phrase of a status code ("Not Found" for 404), none for a code
// without one.
std::optional<std::string_view> standard_reason_phrase(int status);

// "404 Not Found", or "599 <unknown status code>" for a code without a phrase.
std::string describe_status(int status);

class HttpClient {
 public:
  // A client that sends the options' user agent with every request.
  static std::expected<HttpClient, UpdateError> build(const RequestOptions& options);

  // GET `address` with `headers` (in order, as given), reading the body by `rules`.
  // An error means no response arrived at all (connection, TLS, protocol or redirect
  // failure).
  std::expected<HttpResponse, UpdateError> get(const support::WebAddress& address, const RequestHeaders& headers,
                                               const BodyRules& rules = {}) const;

 private:
  explicit HttpClient(RequestOptions options) : options_(std::move(options)) {}
  RequestOptions options_;
};

}  // namespace components
