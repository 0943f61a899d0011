#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "framework/local_socket_server.hpp"
#include "support/local_socket_posix.hpp"

namespace framework {
namespace {

// When accepting fails for want of resources, the listener rests this long instead of
// being woken again at once.
constexpr std::chrono::milliseconds accept_pause{100};
constexpr std::size_t read_chunk = 64 * 1024;

}  // namespace

struct LocalSocketServer::Connection {
  int fd = -1;
  std::string received;  // not yet served: part of a record at most, between reads
  EventLoopSource readable;
  EventLoopSource time_limit;
  bool timed = false;  // time_limit runs for the record being received
  ~Connection() {
    readable.drop();
    time_limit.drop();
    if (fd >= 0) ::close(fd);
  }
};

LocalSocketServer::LocalSocketServer(int listener, LocalSocketLimits limits, RecordSize record_size,
                                     RecordHandler handle)
    : listener_(listener), limits_(limits), record_size_(std::move(record_size)), handle_(std::move(handle)) {
  accepting_ = watch_readable(listener_, [this] { accept_waiting(); });
}

LocalSocketServer::~LocalSocketServer() {
  *alive_ = false;
  accepting_.drop();
  resume_accepting_.drop();
  connections_.clear();
}

void LocalSocketServer::accept_waiting() {
  while (true) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) pause_accepting();
      return;
    }
    if (!support::is_same_user(support::peer_user(fd), ::geteuid()) || connections_.size() >= limits_.max_connections) {
      ::close(fd);
      continue;
    }
    auto& connection = connections_.emplace_back(std::make_unique<Connection>());
    connection->fd = fd;
    Connection* raw = connection.get();
    watch(raw);
    time_record(raw);
  }
}

void LocalSocketServer::pause_accepting() {
  accepting_.drop();
  resume_accepting_ =
      call_after(accept_pause, [this] { accepting_ = watch_readable(listener_, [this] { accept_waiting(); }); });
}

void LocalSocketServer::watch(Connection* connection) {
  connection->readable = watch_readable(connection->fd, [this, connection] { read_from(connection); });
}

void LocalSocketServer::read_from(Connection* connection) {
  while (true) {
    const std::size_t old_size = connection->received.size();
    connection->received.resize(old_size + read_chunk);
    const ssize_t got = ::recv(connection->fd, connection->received.data() + old_size, read_chunk, 0);
    connection->received.resize(old_size + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) return close(connection);  // ended by the peer, or failed
    if (!serve_records(connection)) return;
  }
}

// Serves the whole records received; false when the connection is gone.
bool LocalSocketServer::serve_records(Connection* connection) {
  while (true) {
    const auto size = record_size_(connection->received);
    if (size && *size > limits_.max_record) {
      close(connection);
      return false;
    }
    if (!size || connection->received.size() < *size) break;
    const std::string record = connection->received.substr(0, *size);
    connection->received.erase(0, *size);
    // Nothing of this connection runs while it is handled, whatever the handler does.
    connection->readable.drop();
    connection->time_limit.drop();
    connection->timed = false;
    const std::shared_ptr<bool> alive = alive_;
    const Reply reply = handle_(record);
    if (!*alive) return false;
    if (!support::send_all(connection->fd, reply.bytes) || !reply.keep_open) {
      close(connection);
      return false;
    }
    watch(connection);
  }
  // A record has begun since the last was served: it gets its own time.
  if (!connection->received.empty() && !connection->timed) time_record(connection);
  return true;
}

void LocalSocketServer::time_record(Connection* connection) {
  if (!limits_.record_time) return;
  connection->time_limit = call_after(*limits_.record_time, [this, connection] { close(connection); });
  connection->timed = true;
}

void LocalSocketServer::close(Connection* connection) {
  auto found = std::find_if(connections_.begin(), connections_.end(),
                            [connection](const auto& held) { return held.get() == connection; });
  if (found != connections_.end()) connections_.erase(found);
}

}  // namespace framework
