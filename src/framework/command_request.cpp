/*
 * Decodes one untrusted request into a CommandRequest. Size, nesting and NUL bytes are checked on
 * the raw text before parsing. The parsed object must then carry the right key and only known
 * members. It must also have exactly one of component or group, a valid command name, and an
 * object for args. Every failure, thrown or returned, becomes a short error text for the page.
 */
#include "framework/command_request.hpp"

#include <algorithm>
#include <exception>

#include "support/hex_text.hpp"

namespace framework {
namespace {

using Json = nlohmann::json;

// Deepest array/object nesting of a JSON text, stopping early past `limit`. Brackets
// inside strings do not count. Run before parsing, so no deep structure is ever built.
bool nesting_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 32, the 33rd unclosed bracket stops the scan; a surplus closing bracket is
      // ignored rather than taking depth below zero.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A name starts with a lower-case letter and holds only lower-case letters, digits and the one
// separator, e.g. "file-dialog" or "open_file".
bool valid_name(std::string_view name, char separator) {
  return !name.empty() && name.size() <= max_name_bytes && name.front() >= 'a' && name.front() <= 'z' &&
         std::all_of(name.begin(), name.end(), [&](char c) { return is_lower_or_digit(c) || c == separator; });
}

bool valid_component_name(std::string_view name) { return valid_name(name, '-'); }
bool valid_command_name(std::string_view name) { return valid_name(name, '_'); }
// "core:" followed by one or more lower-case letters, such as "core:app"; digits and separators
// are refused.
bool valid_group_name(std::string_view name) {
  constexpr std::string_view prefix = "core:";
  return name.size() <= max_name_bytes && name.starts_with(prefix) && name.size() > prefix.size() &&
         std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Compares every byte whatever the first difference, so timing does not tell how
// much of a guessed key was right.
bool same_key(std::string_view presented, std::string_view expected) {
  // Only a length mismatch returns early, so timing can reveal the length but not the content.
  if (presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  return difference == 0;
}

const std::string* string_member(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

std::expected<CommandRequest, support::TextError> decode_checked(std::string_view text, const ChannelKey& key) {
  if (text.size() > max_request_bytes) return std::unexpected("request too large");
  if (!nesting_within(text, max_request_nesting)) return std::unexpected("request nested too deeply");
  // The library's reader takes a NUL byte for the end of the text, so a request followed
  // by a NUL and anything else would pass; JSON has no place for a raw NUL.
  if (text.find('\0') != std::string_view::npos) return std::unexpected("malformed request");
  Json request = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded() || !request.is_object()) return std::unexpected("malformed request");

  // A missing key and a wrong or non-string key get different answers.
  if (!request.contains("key")) return std::unexpected("missing channel key");
  const std::string* presented = string_member(request, "key");
  if (presented == nullptr || !same_key(*presented, channel_key_text(key))) return std::unexpected("wrong channel key");

  // One unknown member refuses the whole request.
  for (const auto& [name, value] : request.items())
    if (name != "key" && name != "component" && name != "group" && name != "command" && name != "args")
      return std::unexpected("malformed request");

  CommandRequest decoded;
  const std::string* component = string_member(request, "component");
  const std::string* group = string_member(request, "group");
  // Both or neither present is malformed. A present but non-string member reads as null and falls
  // through to the final else.
  if (request.contains("component") == request.contains("group")) return std::unexpected("malformed request");
  if (component != nullptr && valid_component_name(*component))
    decoded.target = *component;
  else if (group != nullptr && valid_group_name(*group))
    decoded.target = *group;
  else
    return std::unexpected("malformed request");

  const std::string* command = string_member(request, "command");
  if (command == nullptr || !valid_command_name(*command)) return std::unexpected("malformed request");
  decoded.command = *command;

  // args is optional; when absent, arguments stays an empty object.
  if (auto args = request.find("args"); args != request.end()) {
    if (!args->is_object()) return std::unexpected("malformed request");
    decoded.arguments = std::move(*args);
  }
  return decoded;
}

}  // namespace

std::string channel_key_text(const ChannelKey& key) { return support::lowercase_hex(key); }

std::expected<CommandRequest, support::TextError> decode_command_request(std::string_view text, const ChannelKey& key) {
  try {
    return decode_checked(text, key);
  } catch (const std::exception&) {
    return std::unexpected("malformed request");
  }
}

}  // namespace framework
