// The activation message a later instance hands to the first one, and the names both
// find each other by. Every copy of the program on the machine, whatever its version,
// shares these: a later instance must find the first and be understood by it.
// Pure data work: no system calls.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace components {

// What a later instance hands to the running one.
struct ActivationRequest {
  std::vector<std::string> arguments;  // program name first when the sender gave it
  std::string working_directory;
};

// The objects of the handshake, named from the application identifier.
struct InstanceNames {
  std::string mutex;         // identifier + "-sim": held by the first instance
  std::string window_class;  // identifier + "-sic": class of the first instance's message window
  std::string window_title;  // identifier + "-siw": the first instance's message window itself
};
InstanceNames instance_names(std::string_view identifier);

// Current form: the working directory, then a NUL byte before each argument.
inline constexpr std::uint64_t activation_tag = 1543;
// Older form, accepted but never sent: up to the first NUL byte, "|" between pieces.
inline constexpr std::uint64_t older_activation_tag = 1542;

// The largest payload the first instance reads; a longer one is refused unread.
inline constexpr std::uint32_t max_activation_payload = 1024 * 1024;

// On a stream the message goes as a record: the tag (64-bit unsigned), the payload's
// length (32-bit unsigned), both little-endian, then the payload bytes. The first
// instance answers one byte, 1, once the request has been dealt with.
inline constexpr std::size_t activation_header_size = 12;
inline constexpr unsigned char activation_answer = 1;

struct ActivationHeader {
  std::uint64_t tag = 0;
  std::uint32_t length = 0;
};

std::array<unsigned char, activation_header_size> encode_activation_header(ActivationHeader header);
ActivationHeader decode_activation_header(std::span<const unsigned char, activation_header_size> bytes);

// The size of the record at the front of `received`, header and payload, once its
// header is all there; nothing before.
std::optional<std::size_t> activation_record_size(std::string_view received);

// The payload of the current form, never longer than max_activation_payload, so the
// first instance always reads it: the arguments that would not fit are left out, from
// the first that would not (they have no effect), and a working directory that alone
// would not fit goes as the empty text.
std::string encode_activation_payload(std::string_view working_directory, const std::vector<std::string>& arguments);

// The request a message carries: invalid UTF-8 becomes U+FFFD, the first piece is the
// working directory and every further piece an argument (empty ones included). Nothing
// for a tag of neither form.
std::optional<ActivationRequest> decode_activation_payload(std::uint64_t tag, std::string_view payload);

}  // namespace components
