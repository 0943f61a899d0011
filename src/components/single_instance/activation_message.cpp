/*
 * Builds and reads the activation record and the three handshake names. The record is a 12-byte
 * header (an 8-byte tag, then a 4-byte length) followed by the payload. The current payload form
 * separates pieces with NUL; the decoder also accepts the older form, which separates them with
 * '|'. activation_record_size tells a stream reader when a whole record has arrived.
 */
#include "components/single_instance/activation_message.hpp"

#include "support/little_endian.hpp"
#include "support/utf8_repair.hpp"

namespace components {

InstanceNames instance_names(std::string_view identifier) {
  const std::string base(identifier);
  return {base + "-sim", base + "-sic", base + "-siw"};
}

std::array<unsigned char, activation_header_size> encode_activation_header(ActivationHeader header) {
  std::array<unsigned char, activation_header_size> bytes{};
  support::write_little_endian(bytes, 0, header.tag, 8);
  support::write_little_endian(bytes, 8, header.length, 4);
  return bytes;
}

ActivationHeader decode_activation_header(std::span<const unsigned char, activation_header_size> bytes) {
  return {support::read_little_endian(bytes, 0, 8),
          static_cast<std::uint32_t>(support::read_little_endian(bytes, 8, 4))};
}

std::optional<std::size_t> activation_record_size(std::string_view received) {
  if (received.size() < activation_header_size) return std::nullopt;
  // The result is the header plus the declared length, so a length of 5 gives 17.
  return activation_header_size + support::read_little_endian(received, 8, 4);
}

std::string encode_activation_payload(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string payload(working_directory.size() <= max_activation_payload ? working_directory : std::string_view());
  for (const std::string& argument : arguments) {
    // Each argument costs its length plus one separator byte. The first one that would pass the
    // limit stops the loop, so shorter arguments after it are dropped too.
    if (payload.size() + 1 + argument.size() > max_activation_payload) break;
    payload += '\0';
    payload += argument;
  }
  return payload;
}

std::optional<ActivationRequest> decode_activation_payload(std::uint64_t tag, std::string_view payload) {
  char separator = '\0';
  if (tag == older_activation_tag) {
    separator = '|';
    // In the older form only the text before the first NUL counts.
    payload = payload.substr(0, payload.find('\0'));
  } else if (tag != activation_tag) {
    return std::nullopt;
  }
  std::string text;
  support::append_repaired_utf8(text, payload);

  ActivationRequest request;
  std::string_view rest = text;
  std::size_t cut = rest.find(separator);
  request.working_directory = std::string(rest.substr(0, cut));
  // Each separator starts another piece, so "dir\0a\0" gives the arguments "a" and "".
  while (cut != std::string_view::npos) {
    rest.remove_prefix(cut + 1);
    cut = rest.find(separator);
    request.arguments.emplace_back(rest.substr(0, cut));
  }
  return request;
}

}  // namespace components
