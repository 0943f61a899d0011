// What the web process asks the window's side before the top frame's document request
// of a page leaves, and the answer, as bytes on the private socket between them.
//
// A question: the page's identifier (8 bytes, little-endian), the address's length (4
// bytes, little-endian), then the address. An answer: one byte, allowed or refused.
// Both sides read with these functions only, so the format lives here alone.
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

// The question's bytes; none when the address is over the bound.
std::optional<std::string> encode_navigation_question(std::uint64_t page, std::string_view address);

// Takes the first whole question off the front of `buffer`. None while the buffer
// holds only part of one; `malformed` is set (and nothing taken) when what it holds
// can never be a question.
std::optional<NavigationQuestion> take_navigation_question(std::string& buffer, bool& malformed);

}  // namespace framework
