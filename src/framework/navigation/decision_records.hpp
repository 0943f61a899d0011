// What a web process tells the window's side on the private socket between them, and
// the answer, as bytes.
//
// Two kinds of record, each opened by its kind byte:
// - a greeting ('g'): the module is running in a web process; then the process's token
//   (8 bytes, little-endian), the one the window's side gave that process at its launch;
// - a question ('q'), asked before the top frame's document request of a page leaves:
//   the page's identifier (8 bytes, little-endian), the address's length (4 bytes,
//   little-endian), then the address.
// An answer to a question: one byte, allowed or refused. Both sides read and write
// with these functions only, so the format lives here alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// Longer addresses are refused by the asking side without asking: a bound on what
// the window's side ever buffers for one question.
inline constexpr std::size_t max_question_address = 16u << 20;
// The largest record of either kind: a question with the longest address.
inline constexpr std::size_t max_web_process_record = 1 + 8 + 4 + max_question_address;

inline constexpr char navigation_allowed_answer = 'y';
inline constexpr char navigation_refused_answer = 'n';

// Where a refused request is sent instead: an address of no scheme the engine or the
// system serves, so the top frame's load fails at once, before any network access,
// and the window keeps its page. The window's side knows its failure by it.
inline constexpr std::string_view refused_request_address = "refused-navigation:";

struct NavigationQuestion {
  std::uint64_t page = 0;
  std::string address;
};

struct GuardGreeting {
  std::uint64_t process = 0;  // the token given at the process's launch
};

struct WebProcessRecord {
  std::optional<GuardGreeting> greeting;       // set for a greeting
  std::optional<NavigationQuestion> question;  // set for a question
};

// The question's bytes; none when the address is over the bound.
std::optional<std::string> encode_navigation_question(std::uint64_t page, std::string_view address);

// The greeting's bytes.
std::string encode_guard_greeting(std::uint64_t process);

// The size of the record at the front of `received` once its first bytes tell it (the
// record may not be all there yet); nothing while they do not. Bytes that can never
// open a record are told as a size over max_web_process_record.
std::optional<std::size_t> web_process_record_size(std::string_view received);

// What a whole record, of the size web_process_record_size told, says.
WebProcessRecord read_web_process_record(std::string_view record);

}  // namespace framework
