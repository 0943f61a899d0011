// Linux layer of the one-instance handshake. The claim is an exclusive lock on
// "<identifier>-sim" in a private folder of the user's (instance_folder_posix.hpp); the
// first instance listens on the Unix stream socket "<identifier>-siw" beside it, from
// the event loop. A message is one record (activation_message.hpp) answered with one
// byte.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "components/single_instance/activation_message.hpp"
#include "components/single_instance/instance_claim.hpp"
#include "components/single_instance/instance_folder_posix.hpp"
#include "framework/local_socket_server.hpp"
#include "framework/user_folders.hpp"
#include "support/local_socket_posix.hpp"

namespace components {
namespace {

using Clock = std::chrono::steady_clock;

// Senders served at once, each with a few seconds to deliver its one record.
constexpr framework::LocalSocketLimits sender_limits{
    .max_connections = 16,
    .max_record = activation_header_size + max_activation_payload,
    .record_time = std::chrono::milliseconds{5'000},
};

class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

std::string joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "/" + std::string(name);
}

bool fits_socket_address(const std::string& path) { return path.size() < sizeof(sockaddr_un{}.sun_path); }

// The instance folder, held open: the lock is opened through it and the socket's path
// may go through it.
struct InstancePlace {
  OwnedFd folder;
  std::string socket_path;
};

sockaddr_un socket_address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), address.sun_path);
  return address;
}

// Takes the exclusive lock without waiting; false when another process holds it or
// locking fails.
bool lock_exclusively(int fd) {
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// Binds and listens on `path`, replacing whatever a crashed holder of the lock left.
OwnedFd listen_on(const std::string& path) {
  ::unlink(path.c_str());
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  const sockaddr_un address = socket_address(path);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0)
    return OwnedFd();
  return fd;
}

class SocketFirstInstance final : public FirstInstanceHold {
 public:
  SocketFirstInstance(InstancePlace place, OwnedFd lock, OwnedFd listener)
      : place_(std::move(place)), lock_(std::move(lock)), listener_(std::move(listener)) {}
  ~SocketFirstInstance() override {
    server_.reset();
    release();
  }

  void receive_activations(ActivationMessageHandler handler) override {
    if (!listener_) return;
    server_ = std::make_unique<framework::LocalSocketServer>(
        listener_.get(), sender_limits, activation_record_size,
        [handler = std::move(handler)](std::string_view record) {
          const ActivationHeader message =
              decode_activation_header(std::span<const unsigned char, activation_header_size>(
                  reinterpret_cast<const unsigned char*>(record.data()), activation_header_size));
          if (handler) handler(message.tag, record.substr(activation_header_size));
          return framework::LocalSocketServer::Reply{.bytes = std::string(1, static_cast<char>(activation_answer)),
                                                     .keep_open = false};
        });
  }

  void release() override {
    const std::lock_guard guard(claim_mutex_);
    if (released_) return;
    released_ = true;
    // The socket goes while the lock is still held, so it cannot be a newer first
    // instance's. The listener itself stays open: the event loop may be polling it.
    if (listener_) ::unlink(place_.socket_path.c_str());
    ::flock(lock_.get(), LOCK_UN);
  }

  bool take_back() override {
    const std::lock_guard guard(claim_mutex_);
    if (!released_) return true;
    if (!lock_exclusively(lock_.get())) return false;  // a newer first instance has it
    released_ = false;
    // A new socket in the old one's place, put on the descriptor the event loop
    // watches: no source changes, so this is safe from any thread.
    if (listener_) {
      OwnedFd fresh = listen_on(place_.socket_path);
      if (fresh) ::dup3(fresh.get(), listener_.get(), O_CLOEXEC);
    }
    return true;
  }

 private:
  const InstancePlace place_;
  const OwnedFd lock_;  // locked unless released
  std::mutex claim_mutex_;
  bool released_ = false;
  OwnedFd listener_;
  std::unique_ptr<framework::LocalSocketServer> server_;
};

// One look for a listening first instance; nothing when there is none yet.
OwnedFd connect_to(const std::string& path) {
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  const sockaddr_un address = socket_address(path);
  // Non-blocking, a full backlog fails the look instead of waiting.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return OwnedFd();
  return fd;
}

}  // namespace

bool is_private_folder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & 077) == 0;
}

std::optional<std::string> instance_folder(std::string_view identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && is_private_folder(runtime))
    return std::string(runtime);
  // Not the system's temporary folder: there another user could make the folder first.
  const auto cache = framework::user_cache_folder();
  if (!cache) return std::nullopt;
  std::error_code failure;
  std::filesystem::create_directories(*cache, failure);
  const std::string folder = joined(cache->string(), std::string(identifier) + "-" + std::to_string(::geteuid()));
  // An entry made by someone else, or a link, is left alone and not used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

std::optional<std::string> socket_path_in(std::string_view folder, std::string_view name, int folder_fd) {
  std::string path = joined(folder, name);
  if (fits_socket_address(path)) return path;
  path = joined("/proc/self/fd/" + std::to_string(folder_fd), name);
  if (fits_socket_address(path)) return path;
  return std::nullopt;
}

namespace {

std::optional<InstancePlace> instance_place(std::string_view identifier, const InstanceNames& names) {
  const auto folder = instance_folder(identifier);
  if (!folder) return std::nullopt;
  InstancePlace place;
  place.folder = OwnedFd(::open(folder->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.folder) return std::nullopt;
  auto socket_path = socket_path_in(*folder, names.window_title, place.folder.get());
  if (!socket_path) return std::nullopt;
  place.socket_path = std::move(*socket_path);
  return place;
}

}  // namespace

InstanceClaim claim_instance(std::string_view identifier) {
  const InstanceNames names = instance_names(identifier);
  auto place = instance_place(identifier, names);
  if (!place) return UnguardedInstance{};

  OwnedFd lock(::openat(place->folder.get(), names.mutex.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return UnguardedInstance{};
  if (!lock_exclusively(lock.get())) {
    if (errno == EWOULDBLOCK) {
      std::string address = place->socket_path;
      return LaterInstance{std::move(address), std::make_shared<const InstancePlace>(std::move(*place))};
    }
    return UnguardedInstance{};
  }
  // Without a listener the lock is kept all the same: later instances then find
  // nobody and end, as while a first instance is still starting.
  OwnedFd listener = listen_on(place->socket_path);
  return std::make_unique<SocketFirstInstance>(std::move(*place), std::move(lock), std::move(listener));
}

void hand_over_to_first_instance(const LaterInstance& later, std::uint64_t tag, std::string_view payload) {
  const std::string& path = later.first_instance_address;
  if (!fits_socket_address(path)) return;
  OwnedFd fd;
  for (int look = 0; look < first_instance_looks && !fd; ++look) {
    fd = connect_to(path);
    if (!fd) std::this_thread::sleep_for(first_instance_look_interval);
  }
  if (!fd) return;

  const auto header = encode_activation_header({tag, static_cast<std::uint32_t>(payload.size())});
  std::string record(header.begin(), header.end());
  record.append(payload);

  const Clock::time_point deadline = Clock::now() + first_instance_answer_wait;
  if (!support::send_all(fd.get(), record, deadline)) return;
  unsigned char answer = 0;
  while (support::wait_until_ready(fd.get(), POLLIN, deadline)) {
    const ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return;  // the answer, or the first instance gone: either way the hand-over is over
  }
}

std::string current_working_directory() {
  std::error_code failure;
  auto path = std::filesystem::current_path(failure);
  return failure ? std::string() : path.string();
}

}  // namespace components
