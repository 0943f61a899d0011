/*
 * A question is a 12-byte little-endian header (8 for the page, 4 for the length) then the
 * address; parsing takes one whole question at a time off a buffer that may hold part of one, or
 * several.
 */
#include "framework/navigation_question.hpp"

namespace framework {
namespace {

constexpr std::size_t header_size = 12;

void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t get_le(std::string_view in, int bytes) {
  std::uint64_t value = 0;
  // Reads from the last byte down, so bytes 01 02 give 0x0201.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

}  // namespace

std::optional<std::string> encode_navigation_question(std::uint64_t page, std::string_view address) {
  if (address.size() > max_question_address) return std::nullopt;
  std::string out;
  out.reserve(header_size + address.size());
  put_le(out, page, 8);
  put_le(out, address.size(), 4);
  out.append(address);
  return out;
}

std::optional<NavigationQuestion> take_navigation_question(std::string& buffer, bool& malformed) {
  malformed = false;
  if (buffer.size() < header_size) return std::nullopt;
  const std::string_view view(buffer);
  const std::uint64_t length = get_le(view.substr(8), 4);
  // Checked before waiting for the rest, so an impossible length is rejected at once instead of
  // buffered.
  if (length > max_question_address) {
    malformed = true;
    return std::nullopt;
  }
  if (buffer.size() < header_size + length) return std::nullopt;
  NavigationQuestion question{get_le(view, 8), std::string(view.substr(header_size, length))};
  // Only this question's bytes go; any that follow stay for the next call.
  buffer.erase(0, header_size + length);
  return question;
}

}  // namespace framework
