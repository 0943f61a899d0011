#include "components/single_instance/activation_message.hpp"

#include "support/utf8_repair.hpp"

namespace components {

InstanceNames instance_names(std::string_view identifier) {
  const std::string base(identifier);
  return {base + "-sim", base + "-sic", base + "-siw"};
}

std::array<unsigned char, activation_header_size> encode_activation_header(ActivationHeader header) {
  std::array<unsigned char, activation_header_size> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(header.tag >> (8 * i));
  for (std::size_t i = 0; i < 4; ++i) bytes[8 + i] = static_cast<unsigned char>(header.length >> (8 * i));
  return bytes;
}

ActivationHeader decode_activation_header(std::span<const unsigned char, activation_header_size> bytes) {
  ActivationHeader header;
  for (std::size_t i = 0; i < 8; ++i) header.tag |= std::uint64_t{bytes[i]} << (8 * i);
  for (std::size_t i = 0; i < 4; ++i) header.length |= std::uint32_t{bytes[8 + i]} << (8 * i);
  return header;
}

std::string encode_activation_payload(std::string_view working_directory, const std::vector<std::string>& arguments) {
  std::string payload(working_directory.size() <= max_activation_payload ? working_directory : std::string_view());
  for (const std::string& argument : arguments) {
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
  while (cut != std::string_view::npos) {
    rest.remove_prefix(cut + 1);
    cut = rest.find(separator);
    request.arguments.emplace_back(rest.substr(0, cut));
  }
  return request;
}

}  // namespace components
