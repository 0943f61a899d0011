// A local HTTPS server on 127.0.0.1 for tests of the update component's requests: a
// Python process (https_test_server.py) that answers from a table of routes and
// records every request. Its certificate is the test build's (signed by the test
// authority the client trusts) or a self-signed one nobody trusts.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace updater_testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string> header(std::string_view name) const;  // ASCII case-insensitive
};

struct Route {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool truncate = false;  // announce more body than is sent, then close
  bool endless = false;   // announce a terabyte, send 64 MiB of it and keep the connection open
};

class LocalHttpsServer {
 public:
  enum class Certificate { trusted, untrusted };

  // The test build's certificate authority (a PEM file), empty when it has none; the
  // update requests of a test must be told to trust it.
  static std::string certificate_authority();

  // The folder with the test TLS files, none when this build has no test authority.
  static std::optional<std::filesystem::path> key_directory();

  explicit LocalHttpsServer(Certificate certificate = Certificate::trusted);
  ~LocalHttpsServer();
  LocalHttpsServer(const LocalHttpsServer&) = delete;
  LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by `target`.
  std::string address(std::string_view target) const;
  // Answers requests for `target` (path and query as sent) with `route` from now on.
  void serve(const std::string& target, Route route);
  std::vector<RecordedRequest> requests() const;
  // Ends the server now: every connection still open breaks off.
  void stop();

 private:
  void write_routes() const;

  std::filesystem::path folder_;
  std::vector<std::pair<std::string, Route>> routes_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens, held by this process so that it stays so.
int closed_local_port();

// The result of `request`, run on a thread of its own, or none when it is still running
// after `bound`: then `server` is stopped, which ends the request. The bound is a
// generous one, to tell a request that never ends from one on a busy machine.
template <typename Request>
auto finished_within(LocalHttpsServer& server, std::chrono::seconds bound, Request request)
    -> std::optional<decltype(request())> {
  auto running = std::async(std::launch::async, std::move(request));
  if (running.wait_for(bound) == std::future_status::ready) return running.get();
  server.stop();
  running.wait();
  return std::nullopt;
}

}  // namespace updater_testing
