// The system's side of the one-instance handshake: who holds the claim of the user's
// session, how a later instance reaches the first, and how the first receives it. One
// definition per system (instance_claim_linux.cpp here); the messages themselves are
// activation_message.hpp's.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace components {

// Called on the event-loop thread with each activation message the first instance
// receives; the sender gets its answer once this has returned.
using ActivationMessageHandler = std::function<void(std::uint64_t tag, std::string_view payload)>;

// What the first instance holds for the life of the application.
class FirstInstanceHold {
 public:
  virtual ~FirstInstanceHold() = default;
  // Starts receiving activation messages from the event loop.
  virtual void receive_activations(ActivationMessageHandler handler) = 0;
  // Lets go of the claim, so that a process started from now on is a first instance.
  // Safe from any thread and more than once.
  virtual void release() = 0;
  // Takes a released claim back and listens again where it did, unless another process
  // has claimed the session meanwhile; false then. Safe from any thread.
  virtual bool take_back() = 0;
};

// Another process holds the claim; this is where it listens.
struct LaterInstance {
  std::string first_instance_address;
  // What the address goes through, when it does (an open folder); kept while it is used.
  std::shared_ptr<const void> address_support;
};

// The system could not decide: run as a first instance without the guard.
struct UnguardedInstance {};

using InstanceClaim = std::variant<std::unique_ptr<FirstInstanceHold>, LaterInstance, UnguardedInstance>;

// Claims the user's session for the application `identifier`.
InstanceClaim claim_instance(std::string_view identifier);

// How long a later instance looks for the first one, and waits for its answer.
inline constexpr int first_instance_looks = 40;
inline constexpr std::chrono::milliseconds first_instance_look_interval{25};
inline constexpr std::chrono::milliseconds first_instance_answer_wait{10'000};

// Looks for the first instance (first_instance_looks times, each failed look followed
// by a wait of first_instance_look_interval), hands it the message and waits at most
// first_instance_answer_wait for its answer. Returns in every case: the later
// instance ends next whether or not the first one answered.
void hand_over_to_first_instance(const LaterInstance& later, std::uint64_t tag, std::string_view payload);

// The process's working directory, or the empty text when it cannot be told.
std::string current_working_directory();

}  // namespace components
