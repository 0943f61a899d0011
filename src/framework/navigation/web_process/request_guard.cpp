// Loaded by the engine into each of its web processes: holds back the top frame's
// document requests until the window's side has decided them.
//
// Why here: the window's side of the engine is asked about every navigation of every
// frame alike and cannot tell the top frame's from a frame's until a response has come
// back, when the request (with the host's cookies, a one-time link...) has already
// gone. In the web process, the request hook runs for every request before it is
// handed to the network, including each redirect of it, and the page knows which
// address its top frame is loading. Every way a top-level document is loaded (a link,
// a form, a script moving the page, a frame moving the top, a refresh, a redirect,
// history, the window's own loads) ends in this hook before anything is sent; what
// loads without a request (a page restored from history memory, a move within the
// same document) shows an address that was decided when it was first loaded.
//
// It greets the window's side as soon as the engine starts it: a process the window
// has no greeting from is taken to be without it, and the window then loads nothing.
//
// The hook blocks on the window's answer: the web process's thread waits on the
// socket alone, so no page script or engine work runs in between. No answer in time,
// or none at all, counts as a refusal: the request is never sent undecided.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "framework/navigation/decision_records.hpp"
#include "framework/navigation/top_document_request.hpp"
#include "support/local_socket_posix.hpp"

namespace {

// Long enough for the window's side to finish whatever it is doing first; a
// refusal after it only costs the user a click.
constexpr std::chrono::milliseconds answer_timeout{20'000};

std::string window_side_address;  // the abstract socket name, from the window's side
int connection = -1;              // one per web process, opened at the first question

void drop_connection() {
  if (connection >= 0) close(connection);
  connection = -1;
}

bool connect_to_window_side() {
  if (connection >= 0) return true;
  if (window_side_address.empty() || window_side_address.size() >= sizeof(sockaddr_un::sun_path)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract name: a leading NUL, then the name, no terminator.
  std::memcpy(address.sun_path + 1, window_side_address.data(), window_side_address.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + window_side_address.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    return false;
  }
  connection = fd;
  return true;
}

std::optional<char> receive_answer() {
  const auto deadline = std::chrono::steady_clock::now() + answer_timeout;
  if (!support::wait_until_ready(connection, POLLIN, deadline)) return std::nullopt;
  char answer = 0;
  ssize_t n;
  do n = recv(connection, &answer, 1, 0);
  while (n < 0 && errno == EINTR);
  if (n != 1) return std::nullopt;
  return answer;
}

// Whether the window's side lets the top frame of `page` load `address`.
bool allowed_by_window(guint64 page, std::string_view address) {
  const auto question = framework::encode_navigation_question(page, address);
  if (!question || !connect_to_window_side()) return false;
  if (!support::send_all(connection, *question)) {
    drop_connection();
    return false;
  }
  const auto answer = receive_answer();
  if (!answer) {
    // A late answer must not be taken for the next question's.
    drop_connection();
    return false;
  }
  return *answer == framework::navigation_allowed_answer;
}

std::optional<std::string_view> fetch_destination(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected_response,
                         gpointer) {
  const char* address = webkit_uri_request_get_uri(request);
  const char* top_frame = webkit_web_page_get_uri(page);
  if (!address) return FALSE;
  framework::OutgoingRequest outgoing{address, std::nullopt, fetch_destination(request)};
  const char* redirected_from = redirected_response ? webkit_uri_response_get_uri(redirected_response) : nullptr;
  if (redirected_from) outgoing.redirected_from = redirected_from;
  if (!framework::is_top_level_document_request(outgoing, top_frame ? top_frame : "")) return FALSE;
  if (allowed_by_window(webkit_web_page_get_id(page), address)) return FALSE;
  // Not cancelled outright: the engine would load an empty document in its place.
  // A failing address ends the top frame's load instead and keeps the page shown.
  webkit_uri_request_set_uri(request, framework::refused_request_address.data());
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

// The engine starts the module before the process loads anything. The greeting tells
// the window's side that this process is guarded: until it has it, the window loads
// nothing (see framework/guard_presence.hpp).
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* user_data) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  if (!user_data || !g_variant_is_of_type(user_data, G_VARIANT_TYPE("(st)"))) return;
  const gchar* address = nullptr;
  guint64 process = 0;
  g_variant_get(user_data, "(&st)", &address, &process);
  window_side_address = address;
  if (connect_to_window_side() && !support::send_all(connection, framework::encode_guard_greeting(process)))
    drop_connection();
}
