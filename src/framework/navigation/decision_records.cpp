/*
 * Writes and reads the two record kinds with fixed little-endian fields, and tells a record's full
 * size from its first bytes so a stream reader can frame it before it has all arrived.
 */
#include "framework/navigation/decision_records.hpp"

#include <limits>

#include "support/little_endian.hpp"

namespace framework {
namespace {

constexpr char question_kind = 'q';
constexpr char greeting_kind = 'g';
// Kind byte, 8-byte page id, 4-byte address length.
constexpr std::size_t question_header = 1 + 8 + 4;
constexpr std::size_t greeting_size = 1 + 8;

}  // namespace

std::optional<std::string> encode_navigation_question(std::uint64_t page, std::string_view address) {
  if (address.size() > max_question_address) return std::nullopt;
  std::string out;
  out.reserve(question_header + address.size());
  out.push_back(question_kind);
  support::append_little_endian(out, page, 8);
  // Four bytes suffice: the address was just checked to be at most 16 MiB.
  support::append_little_endian(out, address.size(), 4);
  out.append(address);
  return out;
}

std::string encode_guard_greeting(std::uint64_t process) {
  std::string out(1, greeting_kind);
  support::append_little_endian(out, process, 8);
  return out;
}

std::optional<std::size_t> web_process_record_size(std::string_view received) {
  if (received.empty()) return std::nullopt;
  if (received[0] == greeting_kind) return greeting_size;
  // An unknown kind byte is reported as a size above max_web_process_record.
  if (received[0] != question_kind) return std::numeric_limits<std::size_t>::max();
  if (received.size() < question_header) return std::nullopt;
  // The length follows the kind byte and page id, at offset 9; a length of 20 gives 13 + 20 = 33
  // bytes.
  const std::uint64_t length = support::read_little_endian(received, 9, 4);
  // Checked before adding the header, so every size returned stays within max_web_process_record.
  if (length > max_question_address) return std::numeric_limits<std::size_t>::max();
  return question_header + length;
}

WebProcessRecord read_web_process_record(std::string_view record) {
  // Expects the whole record the size function told, so record[0] exists; a question's address
  // starts at offset 13.
  if (record[0] == greeting_kind) return {GuardGreeting{support::read_little_endian(record, 1, 8)}, std::nullopt};
  return {std::nullopt,
          NavigationQuestion{support::read_little_endian(record, 1, 8), std::string(record.substr(question_header))}};
}

}  // namespace framework
