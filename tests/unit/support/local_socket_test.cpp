// Steps on connected local sockets: who may be served, and sending a whole record
// through a socket that takes it in pieces.
#include "support/local_socket_posix.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One row of the table: the peer's user id, empty when it could not be learned, this process's own
// id, and whether that peer is to be served.
struct PeerCase {
  std::optional<uid_t> peer;
  uid_t own;
  bool served;
};

class SameUser : public ::testing::TestWithParam<PeerCase> {};

TEST_P(SameUser, OnlyTheSameKnownUserIsServed) {
  EXPECT_EQ(support::is_same_user(GetParam().peer, GetParam().own), GetParam().served);
}

// Only equal, known ids are served; the rows also refuse a different user, a root peer, a process
// running as root, and an unknown peer even when the process's own id is 0.
INSTANTIATE_TEST_SUITE_P(Peers, SameUser,
                         ::testing::Values(PeerCase{1000, 1000, true}, PeerCase{1001, 1000, false},
                                           PeerCase{0, 1000, false}, PeerCase{1000, 0, false},
                                           PeerCase{std::nullopt, 1000, false}, PeerCase{std::nullopt, 0, false}));

struct SocketPair {
  int ends[2] = {-1, -1};
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends); }
  ~SocketPair() {
    close(ends[0]);
    close(ends[1]);
  }
};

TEST(LocalSocket, ThePeerOfAConnectedSocketIsThisUser) {
  SocketPair pair;
  // Both ends belong to this process, so the peer is the effective user; -1 is no socket at all
  // and must give no user.
  EXPECT_EQ(support::peer_user(pair.ends[0]), geteuid());
  EXPECT_EQ(support::peer_user(-1), std::nullopt);
}

// Bytes that vary with their position, so a lost, doubled or reordered chunk shows in the
// comparison; i / 251 shifts the 256-byte cycle of i * 7, so byte 256 holds 1793 mod 256 = 1, not
// the 0 of byte 0.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(LocalSocket, AWholeRecordGoesThroughASocketThatTakesItInPieces) {
  SocketPair pair;
  // A 4096-byte send buffer on a non-blocking end makes each send take only part of the record, so
  // send_all has to loop and wait for room.
  int small = 4096;
  setsockopt(pair.ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const int flags = fcntl(pair.ends[0], F_GETFL);
  fcntl(pair.ends[0], F_SETFL, flags | O_NONBLOCK);
  const std::string sent = pattern(2 << 20);
  std::string got;
  // The reader drains the other end at the same time; without it the 2 MiB (2 << 20) record could
  // never fit and the send would run to its deadline.
  std::thread reader([&] {
    char chunk[1000];
    while (got.size() < sent.size()) {
      const ssize_t n = recv(pair.ends[1], chunk, sizeof chunk, 0);
      // 0 means the writing end was shut down and a negative value is an error; either stops the
      // loop instead of spinning.
      if (n <= 0) break;
      got.append(chunk, static_cast<std::size_t>(n));
    }
  });
  EXPECT_TRUE(support::send_all(pair.ends[0], sent, std::chrono::steady_clock::now() + 30s));
  shutdown(pair.ends[0], SHUT_WR);  // the reader ends even when not everything came
  reader.join();
  EXPECT_EQ(got, sent);
}

TEST(LocalSocket, AFullSocketFailsTheSendWithoutADeadlineOrOnceItHasPassed) {
  SocketPair pair;
  const int flags = fcntl(pair.ends[0], F_GETFL);
  fcntl(pair.ends[0], F_SETFL, flags | O_NONBLOCK);
  const std::string big = pattern(8 << 20);  // more than the socket holds, never read
  // With no reader the socket fills; the test expects false both with no deadline and with one 20
  // ms ahead.
  EXPECT_FALSE(support::send_all(pair.ends[0], big));
  EXPECT_FALSE(support::send_all(pair.ends[0], big, std::chrono::steady_clock::now() + 20ms));
}

TEST(LocalSocket, ASendToAClosedPeerFailsWithoutASignal) {
  SocketPair pair;
  // Setting -1 keeps the destructor from closing this end a second time.
  close(pair.ends[1]);
  pair.ends[1] = -1;
  // Writing to a stream whose peer is gone can raise SIGPIPE; the test passes only if the process
  // lives on and gets false.
  EXPECT_FALSE(support::send_all(pair.ends[0], "record"));
}

TEST(LocalSocket, WaitingEndsWhenReadyOrAtTheDeadline) {
  SocketPair pair;
  // Nothing has been sent, so waiting for readable data ends at the 20 ms deadline with false;
  // after one byte it returns true well before 5 s.
  EXPECT_FALSE(support::wait_until_ready(pair.ends[0], POLLIN, std::chrono::steady_clock::now() + 20ms));
  ASSERT_EQ(send(pair.ends[1], "x", 1, 0), 1);
  EXPECT_TRUE(support::wait_until_ready(pair.ends[0], POLLIN, std::chrono::steady_clock::now() + 5s));
}

}  // namespace
