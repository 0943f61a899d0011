// The components of a web address while it is being parsed, and the step that
// serializes them into a WebAddress. Internal to the web address parser.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/text_error.hpp"
#include "support/web_address.hpp"

namespace support {

// A parse failure, in short English words (e.g. "invalid domain character").
using ParseFailure = std::unexpected<TextError>;

// Optional components are a flag plus text, so that clearing keeps every buffer's
// capacity: one WebAddressParts per thread serves parse after parse.
struct WebAddressParts {
  std::string scheme;  // lower case, without ":"
  bool special = false;
  std::string username;  // percent-encoded
  std::string password;  // percent-encoded
  bool has_host = false;
  std::string host;                   // serialized
  std::optional<std::uint16_t> port;  // none when absent or the scheme's default
  // A list path is kept serialized: every segment preceded by "/", so "" is the empty
  // list and "/" a list of one empty segment. An opaque path is its text.
  std::string path;
  bool opaque_path = false;
  bool has_query = false;
  std::string query;
  bool has_fragment = false;
  std::string fragment;

  void clear();
  void set_host(std::string_view text) {
    has_host = true;
    host.assign(text);
  }
  void set_query(std::string_view text) {
    has_query = true;
    query.assign(text);
  }
  void clear_query() {
    has_query = false;
    query.clear();
  }
  void set_fragment(std::string_view text) {
    has_fragment = true;
    fragment.assign(text);
  }
};

class WebAddressBuilder {
 public:
  // Serializes parts into an address; fails only when the text is too long to index.
  static std::expected<WebAddress, TextError> build(const WebAddressParts& parts);
};

// The state machine of the basic parser: input as given (any bytes), base optional.
// Fills url, which it clears first.
std::expected<void, TextError> parse_web_address_parts(std::string_view input, const WebAddress* base,
                                                       WebAddressParts& url);

// The special schemes and their default ports (none for file).
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace support
