/*
 * Answers three questions about a connected local socket on Linux: which user runs the peer
 * process, whether that user matches our own, and when the socket is ready. send_all uses the
 * readiness wait to push a whole buffer through a non-blocking socket before a deadline.
 */
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "support/local_socket_posix.hpp"

namespace support {

std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // A short size means the kernel did not fill the whole ucred, so the uid cannot be trusted as
  // read.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return std::nullopt;
  return credentials.uid;
}

bool is_same_user(std::optional<uid_t> peer, uid_t own) { return peer && *peer == own; }

bool wait_until_ready(int fd, short events, SocketDeadline deadline) {
  while (true) {
    // Rounding up matters: with 0.3 ms left, ceil gives 1 and poll still waits, where truncating
    // would give 0 and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{fd, events, 0};
    // The cap keeps the count within int for far-off deadlines. After a timeout or EINTR the loop
    // recomputes what is left.
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view bytes, std::optional<SocketDeadline> deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline && wait_until_ready(fd, POLLOUT, *deadline))
      continue;
    // Reached when send returns 0, on any other error, or on EAGAIN with no deadline or a wait
    // that ran out.
    return false;
  }
  return true;
}

}  // namespace support
