/*
 * Turns the parts gathered by the parser into a WebAddress: build writes the href in one pass and
 * records each component's offsets, which the accessors slice back out. parse_web_address runs the
 * parser into a per-thread WebAddressParts and then builds, reporting allocation failure as an
 * ordinary error. The scheme tables here decide which schemes are special and which port each
 * treats as its default.
 */
#include "support/web_address.hpp"

#include <charconv>
#include <cstring>
#include <new>

#include "support/web_address_parts.hpp"

namespace support {

std::optional<std::string_view> WebAddress::query() const {
  if (query_start_ == npos) return std::nullopt;
  // fragment_start_ points past the "#", so a query followed by a fragment ends one byte before
  // it; in "?a#b" the query is "a".
  const std::uint32_t end = fragment_start_ != npos ? fragment_start_ - 1 : static_cast<std::uint32_t>(href_.size());
  return view(query_start_, end);
}

std::optional<std::string_view> WebAddress::fragment() const {
  if (fragment_start_ == npos) return std::nullopt;
  return view(fragment_start_, static_cast<std::uint32_t>(href_.size()));
}

std::expected<WebAddress, TextError> WebAddressBuilder::build(const WebAddressParts& parts) {
  // Room for every component plus the delimiters, "/." and up to five port digits.
  const std::size_t capacity = parts.scheme.size() + parts.username.size() + parts.password.size() + parts.host.size() +
                               parts.path.size() + parts.query.size() + parts.fragment.size() + 16;
  // Offsets are 32-bit and npos is reserved for absent, so an href of npos bytes or more could not
  // be indexed.
  if (capacity >= WebAddress::npos) return ParseFailure("address too long");
  WebAddress address;
  // The string is sized to the upper bound and then cut to the length the lambda returns, so the
  // slack costs nothing in the result.
  address.href_.resize_and_overwrite(capacity, [&](char* begin, std::size_t) {
    char* out = begin;
    const auto here = [&] { return static_cast<std::uint32_t>(out - begin); };
    const auto put = [&](std::string_view text) {
      std::memcpy(out, text.data(), text.size());
      out += text.size();
    };
    put(parts.scheme);
    address.scheme_end_ = here();
    *out++ = ':';
    // Without a host, the username and password are empty spans right after the ":".
    address.username_start_ = address.username_end_ = here();
    address.password_start_ = address.password_end_ = here();
    if (parts.has_host) {
      put("//");
      address.username_start_ = here();
      put(parts.username);
      address.username_end_ = address.password_start_ = address.password_end_ = here();
      if (!parts.password.empty()) {
        *out++ = ':';
        address.password_start_ = here();
        put(parts.password);
        address.password_end_ = here();
      }
      if (!parts.username.empty() || !parts.password.empty()) *out++ = '@';
      address.host_start_ = here();
      put(parts.host);
      address.host_end_ = here();
      if (parts.port) {
        *out++ = ':';
        // A uint16_t has at most five decimal digits, and the slack of 16 in the capacity already
        // counts them.
        out = std::to_chars(out, out + 5, *parts.port).ptr;
      }
    } else if (!parts.opaque_path && parts.path.starts_with("//")) {
      // Without this, the path's empty first segment would read back as a host.
      put("/.");
    }
    address.path_start_ = here();
    put(parts.path);
    address.path_end_ = here();
    if (parts.has_query) {
      *out++ = '?';
      address.query_start_ = here();
      put(parts.query);
    }
    if (parts.has_fragment) {
      *out++ = '#';
      address.fragment_start_ = here();
      put(parts.fragment);
    }
    return static_cast<std::size_t>(out - begin);
  });
  address.port_ = parts.port;
  address.opaque_path_ = parts.opaque_path;
  address.special_ = parts.special;
  return address;
}

void WebAddressParts::clear() {
  scheme.clear();
  special = false;
  username.clear();
  password.clear();
  has_host = false;
  host.clear();
  port.reset();
  path.clear();
  opaque_path = false;
  clear_query();
  has_fragment = false;
  fragment.clear();
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::expected<WebAddress, TextError> parse_web_address(std::string_view input, const WebAddress* base) {
  constexpr std::size_t keep_capacity = 1 << 16;
  try {
    // Reused from parse to parse, so that the components' buffers are allocated once.
    thread_local WebAddressParts parts;
    const auto parsed = parse_web_address_parts(input, base, parts);
    if (!parsed) return std::unexpected(parsed.error());
    auto address = WebAddressBuilder::build(parts);
    // This is checked after build, which reads parts. Resetting releases the large buffers, so the
    // next parse on this thread allocates anew.
    if (parts.path.capacity() > keep_capacity || parts.query.capacity() > keep_capacity ||
        parts.fragment.capacity() > keep_capacity) {
      parts = WebAddressParts();  // a huge address does not stay in memory
    }
    if (!address) return std::unexpected(std::move(address.error()));
    return std::move(*address);
  } catch (const std::bad_alloc&) {
    // Only an absurdly long input gets here; report it like any other failure.
    return std::unexpected(TextError{"out of memory"});
  }
}

std::optional<std::string_view> host_of_address(const WebAddress& address) {
  if (!address.has_host()) return std::nullopt;
  return address.host();
}

}  // namespace support
