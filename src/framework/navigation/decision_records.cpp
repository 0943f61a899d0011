#include "framework/navigation/decision_records.hpp"

namespace framework {
namespace {

constexpr char question_kind = 'q';
constexpr char greeting_kind = 'g';
constexpr std::size_t question_header = 1 + 8 + 4;
constexpr std::size_t greeting_size = 1 + 8;

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_le(std::string_view in, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

}  // namespace

std::optional<std::string> encode_navigation_question(std::uint64_t page, std::string_view address) {
  if (address.size() > max_question_address) return std::nullopt;
  std::string out;
  out.reserve(question_header + address.size());
  out.push_back(question_kind);
  put_le(out, page, 8);
  put_le(out, address.size(), 4);
  out.append(address);
  return out;
}

std::string encode_guard_greeting(std::uint64_t process) {
  std::string out(1, greeting_kind);
  put_le(out, process, 8);
  return out;
}

std::optional<WebProcessRecord> take_web_process_record(std::string& buffer, bool& malformed) {
  malformed = false;
  if (buffer.empty()) return std::nullopt;
  const std::string_view view(buffer);
  if (view[0] == greeting_kind) {
    if (buffer.size() < greeting_size) return std::nullopt;
    WebProcessRecord record{GuardGreeting{get_le(view.substr(1), 8)}, std::nullopt};
    buffer.erase(0, greeting_size);
    return record;
  }
  if (view[0] != question_kind) {
    malformed = true;
    return std::nullopt;
  }
  if (buffer.size() < question_header) return std::nullopt;
  const std::uint64_t length = get_le(view.substr(9), 4);
  if (length > max_question_address) {
    malformed = true;
    return std::nullopt;
  }
  if (buffer.size() < question_header + length) return std::nullopt;
  WebProcessRecord record{
      std::nullopt, NavigationQuestion{get_le(view.substr(1), 8), std::string(view.substr(question_header, length))}};
  buffer.erase(0, question_header + length);
  return record;
}

}  // namespace framework
