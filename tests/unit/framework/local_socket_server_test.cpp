// The server of the private local channels, driven from the event loop with real
// sockets: records answered, joined from pieces, bounded in size, time and number of
// connections.
#include "framework/local_socket_server.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using framework::LocalSocketLimits;
using framework::LocalSocketServer;
using namespace std::chrono_literals;

// Test records: one length byte, then that many bytes.
std::optional<std::size_t> length_prefixed(std::string_view received) {
  // No byte yet means the record's size is still unknown, so the server must keep waiting.
  if (received.empty()) return std::nullopt;
  // The size counts the length byte itself, so "\x05hello" is 6 bytes.
  return 1 + static_cast<unsigned char>(received[0]);
}

// The body size becomes the single length byte, so record("hello") is 6 bytes starting with 5;
// bodies here stay well under 256 bytes.
std::string record(std::string_view body) { return std::string(1, static_cast<char>(body.size())) + std::string(body); }

// Runs the event loop until `done` holds; false when it did not within a few seconds.
bool run_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Passing FALSE never blocks. When no source was ready, a poll on zero descriptors just sleeps
    // 1 ms so the loop does not spin.
    if (!g_main_context_iteration(nullptr, FALSE)) {
      pollfd nothing{-1, 0, 0};
      poll(&nothing, 0, 1);
    }
  }
  return true;
}

// Whether the server has closed the client's end: reading finds its end.
bool closed_by_server(int fd) {
  char byte;
  // A peek without waiting reads nothing off the stream. It returns 0 only at end of stream; an
  // open but quiet socket gives -1, and pending data gives 1.
  return recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

std::string read_reply(int fd, std::size_t size) {
  std::string got;
  run_until([&] {
    char chunk[64];
    // Asks for no more than is still missing, so bytes of a later reply stay unread. A -1 with
    // nothing available simply loops again.
    const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, size - got.size()), MSG_DONTWAIT);
    if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
    // Stops early at end of stream, so a short string shows the server closed before replying in
    // full.
    return got.size() == size || n == 0;
  });
  return got;
}

class LocalSocketServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    // The pid and a counter make each test's socket name unique across parallel runs and repeated
    // tests.
    name_ = "oltrevan-server-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    const sockaddr_un address = abstract_address();
    // The length covers the leading zero byte and the name but no terminator, because abstract
    // names are compared byte for byte.
    ASSERT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), address_length()), 0);
    ASSERT_EQ(listen(listener_, 16), 0);
  }
  void TearDown() override {
    // The server is dropped before the descriptors it was serving are closed.
    server_.reset();
    for (int fd : clients_) close(fd);
    if (listener_ >= 0) close(listener_);
  }

  // The handler strips the length byte, logs the body and answers "ok:" plus the body. `keep_open`
  // decides whether the connection stays up after the reply.
  void serve(LocalSocketLimits limits, bool keep_open) {
    server_ = std::make_unique<LocalSocketServer>(
        listener_, limits, length_prefixed, [this, keep_open](std::string_view whole) {
          received_.emplace_back(whole.substr(1));
          return LocalSocketServer::Reply{"ok:" + std::string(whole.substr(1)), keep_open};
        });
  }

  int connect_client() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = abstract_address();
    // Connecting succeeds as soon as the listener queues it, before the server has accepted it.
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), address_length()), 0);
    clients_.push_back(fd);
    return fd;
  }

  void send_text(int fd, std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test run.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  sockaddr_un abstract_address() const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays zero from the value-initialisation, which puts the name in the abstract
    // namespace, so no file is left on disk.
    std::memcpy(address.sun_path + 1, name_.data(), name_.size());
    return address;
  }
  socklen_t address_length() const {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
  }

  std::string name_;
  int listener_ = -1;
  std::vector<int> clients_;
  std::vector<std::string> received_;
  std::unique_ptr<LocalSocketServer> server_;
};

// Four connections, records up to 64 bytes and no time limit.
const LocalSocketLimits roomy{.max_connections = 4, .max_record = 64, .record_time = std::nullopt};

TEST_F(LocalSocketServerTest, AWholeRecordIsHandledAndAnsweredThenTheConnectionEnds) {
  serve(roomy, false);
  const int client = connect_client();
  send_text(client, record("hello"));
  EXPECT_EQ(read_reply(client, 8), "ok:hello");
  EXPECT_TRUE(run_until([&] { return closed_by_server(client); }));
  EXPECT_EQ(received_, std::vector<std::string>{"hello"});
}

TEST_F(LocalSocketServerTest, RecordsArrivingInPiecesOrTogetherAreServedInOrderOnAKeptConnection) {
  serve(roomy, true);
  const int client = connect_client();
  const std::string both = record("first") + record("second");
  // The first 3 bytes are "\x05fi": only part of the first record.
  send_text(client, both.substr(0, 3));
  // Waits until the server has accepted, so the next send is surely joined to bytes it already
  // holds.
  ASSERT_TRUE(run_until([&] { return server_->open_connections() == 1; }));
  // Completes both records and starts the third with "\x05t".
  send_text(client, both.substr(3) + record("third").substr(0, 2));
  // "ok:first" is 8 bytes and "ok:second" is 9.
  EXPECT_EQ(read_reply(client, 8 + 9), "ok:firstok:second");
  send_text(client, record("third").substr(2));
  EXPECT_EQ(read_reply(client, 8), "ok:third");
  EXPECT_FALSE(closed_by_server(client));
  EXPECT_EQ(received_, (std::vector<std::string>{"first", "second", "third"}));
}

struct RefusedCase {
  const char* name;
  LocalSocketLimits limits;
  std::string sent;  // what the client sends before the server must close
};

class LocalSocketServerRefusal : public LocalSocketServerTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LocalSocketServerRefusal, TheConnectionIsClosedUnserved) {
  serve(GetParam().limits, true);
  const int client = connect_client();
  send_text(client, GetParam().sent);
  EXPECT_TRUE(run_until([&] { return closed_by_server(client); })) << GetParam().name;
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(server_->open_connections(), 0u);
}

// An empty send still counts as a case: the time limit runs even when no byte ever arrives.
INSTANTIATE_TEST_SUITE_P(
    Bounds, LocalSocketServerRefusal,
    ::testing::Values(
        // Told too long by its first byte: closed before the rest is waited for.
        RefusedCase{"over the size bound",
                    {.max_connections = 4, .max_record = 8, .record_time = std::nullopt},
                    std::string(1, 20)},
        RefusedCase{"only part of a record in time",
                    {.max_connections = 4, .max_record = 64, .record_time = 50ms},
                    record("late").substr(0, 3)},
        RefusedCase{"nothing at all in time", {.max_connections = 4, .max_record = 64, .record_time = 50ms}, ""}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test parameter names may hold only letters, digits and underscores, so spaces become
      // underscores.
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(LocalSocketServerTest, ARecordInTimeIsServedAndALaterOneHasItsOwnTime) {
  // Each record gets 200 ms once begun; idling for 400 ms between records must not count against
  // it.
  serve({.max_connections = 4, .max_record = 64, .record_time = 200ms}, true);
  const int client = connect_client();
  send_text(client, record("one"));
  EXPECT_EQ(read_reply(client, 6), "ok:one");
  // Idle between records for longer than a record may take: still open.
  const auto idle_until = std::chrono::steady_clock::now() + 400ms;
  run_until([&] { return std::chrono::steady_clock::now() > idle_until; });
  EXPECT_FALSE(closed_by_server(client));
  send_text(client, record("two"));
  EXPECT_EQ(read_reply(client, 6), "ok:two");
  // A later record begun and not finished in its time ends the connection.
  send_text(client, record("three").substr(0, 2));
  EXPECT_TRUE(run_until([&] { return closed_by_server(client); }));
  EXPECT_EQ(received_, (std::vector<std::string>{"one", "two"}));
}

TEST_F(LocalSocketServerTest, ANewcomerBeyondTheLimitIsTurnedAwayAndTheOthersStayServed) {
  serve({.max_connections = 2, .max_record = 64, .record_time = std::nullopt}, true);
  const int first = connect_client();
  const int second = connect_client();
  // Waiting until both are accepted makes sure the third is the one beyond the limit of 2.
  ASSERT_TRUE(run_until([&] { return server_->open_connections() == 2; }));
  const int third = connect_client();
  EXPECT_TRUE(run_until([&] { return closed_by_server(third); }));
  EXPECT_EQ(server_->open_connections(), 2u);
  send_text(first, record("a"));
  send_text(second, record("b"));
  EXPECT_EQ(read_reply(first, 4), "ok:a");
  EXPECT_EQ(read_reply(second, 4), "ok:b");
  // Once one is done, a newcomer is served again.
  close(first);
  // The server notices the closed client and its count drops to 1, leaving room for the fourth.
  ASSERT_TRUE(run_until([&] { return server_->open_connections() == 1; }));
  const int fourth = connect_client();
  send_text(fourth, record("d"));
  EXPECT_EQ(read_reply(fourth, 4), "ok:d");
}

TEST_F(LocalSocketServerTest, AHandlerMayDropTheServer) {
  // The handler destroys the server from inside its own call. The second record, "y", is then
  // never handled, and the client must still see its connection closed.
  server_ = std::make_unique<LocalSocketServer>(listener_, roomy, length_prefixed, [this](std::string_view) {
    server_.reset();
    return LocalSocketServer::Reply{"late", true};
  });
  const int client = connect_client();
  send_text(client, record("x") + record("y"));
  EXPECT_TRUE(run_until([&] { return !server_; }));
  EXPECT_TRUE(closed_by_server(client));
}

}  // namespace
