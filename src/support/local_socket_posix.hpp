// Small steps on connected local stream sockets that both ends of a private channel
// take: telling who is at the other end, waiting for a socket, sending a whole record.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace support {

using SocketDeadline = std::chrono::steady_clock::time_point;

// The user the process at the other end of the connected socket `fd` runs as;
// nothing when the system cannot tell.
std::optional<uid_t> peer_user(int fd);

// Whether a peer may be served by a process running as `own`: only the same user,
// never one that could not be told.
bool is_same_user(std::optional<uid_t> peer, uid_t own);

// Waits until `fd` is ready for `events` (poll's flags); false when `deadline` passed
// first or waiting failed.
bool wait_until_ready(int fd, short events, SocketDeadline deadline);

// Sends all of `bytes` on the socket `fd`, never raising SIGPIPE. A non-blocking socket
// with no room is waited on until `deadline`; without a deadline the send fails then.
// False when not everything went.
bool send_all(int fd, std::string_view bytes, std::optional<SocketDeadline> deadline = std::nullopt);

}  // namespace support
