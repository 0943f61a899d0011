// Whether the navigation guard runs in every web process of the engine.
//
// The engine loads the guard, a module, into each web process it launches; a process
// without it would send its pages' requests undecided. The window's side gives each
// process a token at its launch, and the module greets with that token as the engine
// starts it, before the process loads anything. A process that has not greeted is
// not known to be guarded: its greeting may still be on its way for a while after
// the launch, after which the guard is taken to be missing.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

namespace framework {

class GuardPresence {
 public:
  using Clock = std::chrono::steady_clock;

  enum class State {
    present,  // every process launched has greeted
    pending,  // some have not yet, all within the greeting time of their launch
    missing,  // one has not, past the greeting time
  };

  // Long enough for a web process to start on a busy machine.
  static constexpr Clock::duration greeting_time = std::chrono::seconds(10);

  // A web process is being launched at `now`; the token to give it.
  std::uint64_t launched(Clock::time_point now);

  // The module runs in the process given `token`. Tokens never given count for nothing.
  void greeted(std::uint64_t token);

  State state(Clock::time_point now) const;

  // While pending: when it turns to missing if no greeting comes.
  std::optional<Clock::time_point> deadline() const;

 private:
  struct Launch {
    std::uint64_t token;
    Clock::time_point at;
    auto operator<=>(const Launch&) const = default;
  };
  std::uint64_t last_token_ = 0;
  std::set<Launch> waiting_;  // launched, not greeted, oldest first
};

}  // namespace framework
