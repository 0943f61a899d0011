// Serves records on a listening local stream socket from the event loop, for the
// private channels between the program's own processes. Only peers running as this
// user are served; every connection is bounded in number, in the size of a record
// and, when asked, in the time a record may take to arrive. Made, used and dropped on
// the event-loop thread.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/event_loop_sources.hpp"

namespace framework {

struct LocalSocketLimits {
  // Peers served at once; a newcomer beyond them is turned away, not an older one.
  std::size_t max_connections = 0;
  // The largest record, all of it; a peer announcing a larger one is dropped.
  std::size_t max_record = 0;
  // How long a record may take to arrive, counted from the connection for the first
  // and from its first byte for each later one; a slower peer is dropped. None: no
  // bound, for peers that keep their connection and may send at any time.
  std::optional<std::chrono::milliseconds> record_time;
};

class LocalSocketServer {
 public:
  // The size of the record at the front of `received`, all of it, once what has
  // arrived tells it (the record itself may not be all there yet); nothing while it
  // does not. Bytes that can never open a record are told as a size over every bound.
  using RecordSize = std::function<std::optional<std::size_t>(std::string_view received)>;

  struct Reply {
    std::string bytes;  // sent back at once; a peer that cannot take them is dropped
    bool keep_open = false;
  };
  // Called with each whole record, in the order they came; may drop the server.
  using RecordHandler = std::function<Reply(std::string_view record)>;

  // Serves the connections waiting on `listener`, a listening non-blocking socket that
  // stays the caller's and must outlive the server.
  LocalSocketServer(int listener, LocalSocketLimits limits, RecordSize record_size, RecordHandler handle);
  ~LocalSocketServer();
  LocalSocketServer(const LocalSocketServer&) = delete;
  LocalSocketServer& operator=(const LocalSocketServer&) = delete;

  std::size_t open_connections() const { return connections_.size(); }

 private:
  struct Connection;

  void accept_waiting();
  void pause_accepting();
  void read_from(Connection* connection);
  bool serve_records(Connection* connection);
  void watch(Connection* connection);
  void time_record(Connection* connection);
  void close(Connection* connection);

  int listener_;
  LocalSocketLimits limits_;
  RecordSize record_size_;
  RecordHandler handle_;
  EventLoopSource accepting_;
  EventLoopSource resume_accepting_;
  std::list<std::unique_ptr<Connection>> connections_;
  // Cleared when the server goes: a handler may drop it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace framework
