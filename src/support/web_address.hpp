// Web addresses as the WHATWG URL Standard parses and serializes them.
// A WebAddress is its serialized text (href) plus the positions of its components,
// so readers take the scheme or the host as views into the href without allocating.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/text_error.hpp"

namespace support {

class WebAddress {
 public:
  WebAddress() = default;

  const std::string& href() const { return href_; }
  std::string_view scheme() const { return view(0, scheme_end_); }  // without ":"
  std::string_view username() const { return view(username_start_, username_end_); }
  std::string_view password() const { return view(password_start_, password_end_); }
  // Serialized host: a lower-case ASCII domain, dotted IPv4, IPv6 in brackets, or an
  // opaque host; empty when none (has_host tells an empty host from none).
  std::string_view host() const { return has_host() ? view(host_start_, host_end_) : std::string_view(); }
  bool has_host() const { return host_start_ != npos; }
  std::optional<std::uint16_t> port() const { return port_; }             // none when absent or default
  std::string_view path() const { return view(path_start_, path_end_); }  // serialized, opaque or not
  std::optional<std::string_view> query() const;                          // without "?"
  std::optional<std::string_view> fragment() const;                       // without "#"
  bool has_opaque_path() const { return opaque_path_; }
  bool is_special() const { return special_; }  // http, https, ws, wss, ftp or file

  bool operator==(const WebAddress& other) const { return href_ == other.href_; }

 private:
  friend class WebAddressBuilder;
  static constexpr std::uint32_t npos = 0xffffffffu;
  std::string_view view(std::uint32_t start, std::uint32_t end) const {
    return std::string_view(href_).substr(start, end - start);
  }

  std::string href_;
  // Offsets into href_. A component is [start, end); a start of npos means absent.
  std::uint32_t scheme_end_ = 0;  // position of ":"
  std::uint32_t username_start_ = 0, username_end_ = 0;
  std::uint32_t password_start_ = 0, password_end_ = 0;
  std::uint32_t host_start_ = npos, host_end_ = npos;
  std::uint32_t path_start_ = 0, path_end_ = 0;
  std::uint32_t query_start_ = npos;     // after "?"
  std::uint32_t fragment_start_ = npos;  // after "#"
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  bool special_ = false;
};

// The URL Standard's basic parser, with an optional base address. Accepts any bytes
// (ill-formed UTF-8 is read with replacement characters). Never throws. A failure says
// why in short English words, e.g. "invalid domain character".
std::expected<WebAddress, TextError> parse_web_address(std::string_view input, const WebAddress* base = nullptr);

// The host text of an address, none when it has no host.
std::optional<std::string_view> host_of_address(const WebAddress& address);

}  // namespace support
