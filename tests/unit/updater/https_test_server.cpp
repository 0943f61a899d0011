/*
 * Runs the local HTTPS test server as a Python child process and talks to it only through files in
 * a private temporary folder. The route table is written there as JSON for the server to read, and
 * the server writes one JSON line per request to a log that requests() parses. The constructor
 * writes the table, spawns the child and blocks until the child prints its port on a pipe; each
 * serve() call rewrites the whole table. The destructor stops the child and then removes the
 * folder. closed_local_port gives out ports that refuse connections by keeping one bound socket
 * open for each call.
 */
#include "https_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "maker_values.hpp"
#include "support/ascii_case.hpp"

extern char** environ;

namespace updater_testing {

// Linear search that returns the first header whose name matches ignoring ASCII case; later
// duplicates of that name are never returned.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (support::equal_ignoring_ascii_case(key, name)) return value;
  return std::nullopt;
}

std::string LocalHttpsServer::certificate_authority() { return std::string(oltrevan::maker::test_ca_bundle); }

std::optional<std::filesystem::path> LocalHttpsServer::key_directory() {
  // An empty CA path means there is no key directory; otherwise the folder holding the CA file is
  // taken to hold the server certificates and keys as well.
  if (oltrevan::maker::test_ca_bundle.empty()) return std::nullopt;
  return std::filesystem::path(std::string(oltrevan::maker::test_ca_bundle)).parent_path();
}

LocalHttpsServer::LocalHttpsServer(Certificate certificate) {
  auto keys = key_directory();
  if (!keys) throw std::runtime_error("this build has no test certificate authority");
  // Base name of the key pair; for example, untrusted reads untrusted.pem and untrusted.key from
  // the key directory.
  std::string name = certificate == Certificate::trusted ? "server" : "untrusted";
  // A proxy set in the environment must not stand between the client and this server.
  setenv("no_proxy", "127.0.0.1,localhost", 1);

  // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the path of the
  // created folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "updater-server-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  // The route file exists before its path is handed to the child.
  write_routes();

  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to the write end of the pipe, and the read end is closed in
  // the child, so only the parent reads the port.
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string script = std::string(OLTREVAN_SOURCE_DIR) + "/tests/unit/updater/https_test_server.py";
  std::string cert = (*keys / (name + ".pem")).string();
  std::string key = (*keys / (name + ".key")).string();
  std::string routes = (folder_ / "routes.json").string();
  std::string log = (folder_ / "requests.log").string();
  std::string python = "/usr/bin/python3";
  std::vector<char*> argv{python.data(), script.data(), cert.data(), key.data(), routes.data(), log.data(), nullptr};
  // The child inherits this process's environment, including the no_proxy value set above.
  int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so that fgets sees end of file if the child exits without
  // printing, instead of waiting forever.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    throw std::runtime_error("could not start the test server");
  }
  FILE* output = fdopen(pipe_ends[0], "r");
  // Only the first line is read, at most 31 characters, which is room for a port number; atoi
  // stops at the newline.
  char line[32] = {};
  bool got_line = output != nullptr && std::fgets(line, sizeof line, output) != nullptr;
  if (output != nullptr) std::fclose(output);
  port_ = got_line ? std::atoi(line) : 0;
  // A missing, unparsable, zero or negative port throws.
  if (port_ <= 0) throw std::runtime_error("the test server did not report its port");
}

LocalHttpsServer::~LocalHttpsServer() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void LocalHttpsServer::stop() {
  // A pid_ of -1 marks that there is no child, so a second stop() or the destructor after stop()
  // does nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waiting reaps the child, so it has exited before stop returns.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string LocalHttpsServer::address(std::string_view target) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void LocalHttpsServer::serve(const std::string& target, Route route) {
  routes_.emplace_back(target, std::move(route));
  write_routes();
}

// Every route is written, not only the newest one, because the file is replaced whole; for
// example, serve("/a") followed by serve("/b") gives a table keyed by both.
void LocalHttpsServer::write_routes() const {
  nlohmann::json table = nlohmann::json::object();
  for (const auto& [target, route] : routes_) {
    nlohmann::json headers = nlohmann::json::object();
    for (const auto& [name, value] : route.headers) headers[name] = value;
    // If the same target is served twice, the later entry overwrites the key in the JSON object,
    // so the last serve wins.
    table[target] = {{"status", route.status},
                     {"body", route.body},
                     {"headers", headers},
                     {"truncate", route.truncate},
                     {"endless", route.endless}};
  }
  // Written whole under another name, then renamed, so the server never reads half a table.
  auto staging = folder_ / "routes.json.new";
  std::ofstream(staging) << table.dump();
  std::filesystem::rename(staging, folder_ / "routes.json");
}

std::vector<RecordedRequest> LocalHttpsServer::requests() const {
  std::vector<RecordedRequest> recorded;
  std::ifstream log(folder_ / "requests.log");
  for (std::string line; std::getline(log, line);) {
    // Each line must be one JSON object; parse throws on any line that is not.
    auto entry = nlohmann::json::parse(line);
    RecordedRequest request{entry["method"], entry["target"], {}};
    // Headers are logged as [name, value] pairs in arrival order, and duplicates are kept.
    for (const auto& header : entry["headers"]) request.headers.emplace_back(header[0], header[1]);
    recorded.push_back(std::move(request));
  }
  return recorded;
}

int closed_local_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("could not find a free port");
  }
  // Kept bound and never listened on until the process ends: connections are refused,
  // and no other program on the machine can take the port meanwhile.
  static std::vector<int> held;
  // The static vector keeps every descriptor open, so each call holds one more port.
  held.push_back(fd);
  return ntohs(address.sin_port);
}

}  // namespace updater_testing
