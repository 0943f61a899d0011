#include "components/updater/check/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "support/ascii_case.hpp"
#include "support/read_file.hpp"

namespace components {
namespace {

struct StatusPhrase {
  int status;
  std::string_view phrase;
};

constexpr StatusPhrase status_phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

std::string_view trim_http_whitespace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

void initialize_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the transfer callbacks fill in.
struct Transfer {
  HttpResponse response;
  std::string body;
  BodyRules rules;
  int status = 0;                 // of the response whose headers are arriving
  bool headers_complete = false;  // the final response's header block has ended
  bool over_limit = false;        // the body went past rules.limit
  bool body_left_unread = false;  // a failed response ended the transfer at its headers
};

// The status code of a status line ("HTTP/1.1 404 Not Found", "HTTP/2 404 "), 0 when
// the line has none.
int status_of(std::string_view status_line) {
  auto space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view code = status_line.substr(space + 1, 3);
  int status = 0;
  auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), status);
  return ec == std::errc() && end == code.data() + code.size() && code.size() == 3 ? status : 0;
}

// Whether the response whose headers have just ended is the final one and failed: not
// an interim answer, not a redirect that is followed, and outside 200 to 299.
bool ended_in_failure(const Transfer& transfer) {
  const int status = transfer.status;
  if (status < 200) return false;
  if (status >= 300 && status < 400 && transfer.response.header("Location")) return false;
  return status > 299;
}

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or an interim 1xx): start over.
    transfer.response.headers.clear();
    transfer.response.reason.clear();
    transfer.headers_complete = false;
    transfer.status = status_of(line);
    std::string_view rest = trim_http_whitespace(line);
    auto first_space = rest.find(' ');
    if (first_space != std::string_view::npos) {
      rest = rest.substr(first_space + 1);
      auto second_space = rest.find(' ');
      if (second_space != std::string_view::npos)
        transfer.response.reason = std::string(trim_http_whitespace(rest.substr(second_space + 1)));
    }
  } else if (trim_http_whitespace(line).empty()) {
    transfer.headers_complete = true;
    // Nothing a failed response sends after its headers is wanted, and it may never
    // end: the transfer ends here, its body unread.
    if (ended_in_failure(transfer)) {
      transfer.body_left_unread = true;
      return 0;
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.response.headers.emplace_back(std::string(line.substr(0, colon)),
                                           std::string(trim_http_whitespace(line.substr(colon + 1))));
  }
  return size * count;
}

// The value of the first header named `name`, compared without regard to ASCII case.
std::optional<std::string_view> find_header(const RequestHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (support::equal_ignoring_ascii_case(key, name)) return value;
  return std::nullopt;
}

// The announced length, when it is a plain decimal number (an optional leading "+").
std::optional<std::uint64_t> announced_length(const RequestHeaders& headers) {
  auto value = find_header(headers, "content-length");
  if (!value) return std::nullopt;
  std::string_view digits = *value;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return length;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // No exception may cross back into the transfer library: running out of memory
  // ends the transfer as a write error instead.
  try {
    const std::size_t arriving = size * count;
    if (transfer.rules.limit && arriving > *transfer.rules.limit - transfer.body.size()) {
      transfer.over_limit = true;
      return 0;
    }
    if (transfer.body.empty()) transfer.body.reserve(body_reservation(transfer.response.headers, transfer.rules));
    transfer.body.append(data, arriving);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size * count;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::string describe_curl_failure(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') text += ": " + std::string(trim_http_whitespace(detail));
  return text;
}

// Far above any bundle of certificate authorities a system ships.
constexpr std::size_t largest_certificate_bundle = std::size_t{64} << 20;

}  // namespace

std::size_t body_reservation(const RequestHeaders& response_headers, const BodyRules& rules) {
  constexpr std::uint64_t largest_reservation = std::uint64_t{4} << 30;
  if (!rules.reserve_announced_length) return 0;
  // A chunked body's length is not what a Content-Length beside it says.
  if (find_header(response_headers, "transfer-encoding")) return 0;
  auto length = announced_length(response_headers);
  if (!length || *length > largest_reservation) return 0;
  return static_cast<std::size_t>(*length);
}

std::string address_for_messages(const support::WebAddress& address) {
  const std::string& href = address.href();
  if ((address.username().empty() && address.password().empty()) || !address.has_host()) return href;
  // The credentials stand between "//" and the "@" just before the host.
  const std::size_t start = static_cast<std::size_t>(address.username().data() - href.data());
  const std::size_t host = static_cast<std::size_t>(address.host().data() - href.data());
  return href.substr(0, start) + href.substr(host);
}

std::expected<std::string, UpdateError> combined_authorities(const std::string& system_bundle,
                                                             const std::string& extra) {
  auto extra_pem = support::read_regular_file(extra, largest_certificate_bundle);
  if (!extra_pem) return std::unexpected(UpdateError{"cannot read the certificate authorities in " + extra});
  std::string pem;
  if (!system_bundle.empty()) pem = support::read_regular_file(system_bundle, largest_certificate_bundle).value_or("");
  if (!pem.empty() && pem.back() != '\n') pem.push_back('\n');
  return pem + *extra_pem;
}

bool has_header(const RequestHeaders& headers, std::string_view name) { return find_header(headers, name).has_value(); }

std::optional<std::string_view> HttpResponse::header(std::string_view name) const { return find_header(headers, name); }

std::optional<std::string_view> standard_reason_phrase(int status) {
  for (const auto& entry : status_phrases)
    if (entry.status == status) return entry.phrase;
  return std::nullopt;
}

std::string describe_status(int status) {
  return std::to_string(status) + " " + std::string(standard_reason_phrase(status).value_or("<unknown status code>"));
}

std::expected<HttpClient, UpdateError> HttpClient::build(const RequestOptions& options) {
  initialize_curl_once();
  return HttpClient(options);
}

std::expected<HttpResponse, UpdateError> HttpClient::get(const support::WebAddress& address,
                                                         const RequestHeaders& headers, const BodyRules& rules) const {
  const std::string& url = address.href();
  const std::string named = address_for_messages(address);
  auto failure = [&named](std::string detail) {
    return std::unexpected(UpdateError{"error sending request for url (" + named + "): " + detail});
  };

  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return failure("the HTTP library could not start a transfer");
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  for (const auto& [name, value] : headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;  // "name;" sends an empty value
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (grown == nullptr) return failure("out of memory");
    header_list.release();
    header_list.reset(grown);
  }

  Transfer transfer;
  transfer.rules = rules;
  std::array<char, CURL_ERROR_SIZE> error_detail{};
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_detail.data());
  curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  // Only the web's own protocols, also where a redirect points; what began over https
  // stays on https, or anyone on the path could answer in its place.
  const bool secure = address.scheme() == "https";
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, options_.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, options_.accept_invalid_hostnames ? 0L : 2L);
  if (!options_.extra_certificate_authorities.empty()) {
    char* system_bundle = nullptr;
    curl_easy_getinfo(h, CURLINFO_CAINFO, &system_bundle);
    auto combined =
        combined_authorities(system_bundle != nullptr ? system_bundle : "", options_.extra_certificate_authorities);
    if (!combined) return std::unexpected(std::move(combined.error()));
    curl_blob blob{combined->data(), combined->size(), CURL_BLOB_COPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  // A proxy's answer to the tunnel request is not the response; only the response's
  // own headers reach the header callback.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode result = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A failure before a final response had fully arrived (an interim answer, or a
  // redirect that could not be followed) means no response at all.
  bool redirecting = status >= 300 && status < 400 && transfer.response.header("Location").has_value();
  bool response_arrived = transfer.headers_complete && status >= 200 && !redirecting;
  if (result != CURLE_OK && !response_arrived) {
    if (secure && redirecting && result == CURLE_UNSUPPORTED_PROTOCOL)
      return failure("a redirect from https to plain http is not followed");
    return failure(describe_curl_failure(result, error_detail.data()));
  }

  HttpResponse response = std::move(transfer.response);
  response.status = static_cast<int>(status);
  if (result == CURLE_OK)
    response.body = std::move(transfer.body);
  else if (transfer.body_left_unread)
    response.body = std::unexpected(UpdateError{"error reading response body from url (" + named +
                                                "): the body of a response with status " + std::to_string(status) +
                                                " is not read"});
  else if (transfer.over_limit)
    response.body = std::unexpected(UpdateError{"error reading response body from url (" + named +
                                                "): the body is larger than the " + std::to_string(*rules.limit) +
                                                " bytes this request reads"});
  else
    response.body = std::unexpected(UpdateError{"error reading response body from url (" + named +
                                                "): " + describe_curl_failure(result, error_detail.data())});
  return response;
}

}  // namespace components
