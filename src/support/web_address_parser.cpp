// The URL Standard's basic URL parser, state by state. It reads the input byte by
// byte: every character the states look at is ASCII, and the bytes of other code
// points are percent-encoded (or handed to the host parser) as they come.
#include <algorithm>
#include <cstddef>

#include "support/percent_encoding.hpp"
#include "support/web_address_host.hpp"
#include "support/web_address_input.hpp"
#include "support/web_address_parts.hpp"
#include "support/web_address_path.hpp"

namespace support {
namespace {

// These are the states of step's switch. A state that moves on with --pointer_ leaves the current
// character to be read again by the next state.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// This is passed to step after the last byte. at() yields 0 to 255 for real bytes, so -1 never
// matches input.
constexpr int end_of_input = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

bool is_scheme_character(int c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

void append_segment(WebAddressParts& url, std::string_view segment) {
  url.path += '/';
  url.path += segment;
}

void copy_base_host(WebAddressParts& url, const WebAddress& base) {
  url.has_host = base.has_host();
  url.host.assign(base.host());
}

void copy_base_query(WebAddressParts& url, const WebAddress& base) {
  const auto query = base.query();
  url.has_query = query.has_value();
  url.query.assign(query.value_or(""));
}

void copy_base_authority(WebAddressParts& url, const WebAddress& base) {
  url.username = base.username();
  url.password = base.password();
  copy_base_host(url, base);
  url.port = base.port();
}

void set_scheme(WebAddressParts& url, std::string_view scheme) {
  url.special = is_special_scheme(scheme);
  url.scheme.assign(scheme);
}

// Fills a caller-owned WebAddressParts from input, with run taking one step per character. base,
// when given, supplies what a relative input leaves out.
class Parser {
 public:
  Parser(std::string_view input, const WebAddress* base, WebAddressParts& url)
      : input_(input), base_(base), url_(url) {}

  std::expected<void, TextError> run();

 private:
  // Bytes are read as unsigned, so a byte such as 0xFF is 255 and never the -1 end marker.
  int at(std::size_t i) const { return i < input_.size() ? static_cast<unsigned char>(input_[i]) : end_of_input; }
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
  // This starts at the current character, not after it, and is empty at the end.
  std::string_view rest() const { return pointer_ < input_.size() ? input_.substr(pointer_) : std::string_view(); }
  bool base_is_file() const { return base_ != nullptr && base_->scheme() == "file"; }
  // True for "\" in a special address, which the parser then reads as "/".
  bool is_special_backslash(int c) const { return url_.special && c == '\\'; }
  bool is_path_separator(int c) const { return c == '/' || is_special_backslash(c); }
  bool is_segment_end(int c) const { return is_path_separator(c) || c == '?' || c == '#'; }

  std::expected<void, TextError> step(int c);
  // Where the authority (user information, host, port) ends: at "/", "?", "#", "\"
  // in special addresses, or the end of input.
  std::size_t authority_end() const;
  std::expected<void, TextError> read_authority();
  std::expected<void, TextError> read_host();
  void end_path_segment(int c);

  std::string_view input_;
  const WebAddress* base_;
  WebAddressParts& url_;
  State state_ = State::scheme_start;
  std::string buffer_;
  // pointer_ may wrap below zero when a step decrements it at 0 or sets it to -1; run's ++ brings
  // it back to 0.
  std::size_t pointer_ = 0;
  // Where the path segment being read starts in url_.path; npos between segments.
  std::size_t segment_start_ = std::string::npos;
};

std::expected<void, TextError> Parser::run() {
  // The loop runs one step past the last byte, so every state sees end_of_input. A state that
  // rewinds at the end gets the end marker again on the next turn.
  for (pointer_ = 0;; ++pointer_) {
    const int c = at(pointer_);
    if (auto result = step(c); !result) return std::unexpected(result.error());
    if (pointer_ == input_.size()) break;
  }
  return {};
}

std::expected<void, TextError> Parser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      if (is_alpha(c)) {
        buffer_ += to_lower(c);
        state_ = State::scheme;
      } else {
        state_ = State::no_scheme;
        // The letter test failed, so the whole input is read again from its first character as an
        // address without a scheme.
        --pointer_;
      }
      break;

    case State::scheme:
      if (is_scheme_character(c)) {
        // The whole run of scheme characters is taken in one step and lower-cased into buffer_.
        // pointer_ ends on its last character, so the loop's ++ lands on what follows.
        std::size_t end = pointer_ + 1;
        while (end < input_.size() && is_scheme_character(static_cast<unsigned char>(input_[end]))) ++end;
        const std::size_t start = buffer_.size();
        buffer_.append(input_.substr(pointer_, end - pointer_));
        for (std::size_t i = start; i < buffer_.size(); ++i)
          buffer_[i] = to_lower(static_cast<unsigned char>(buffer_[i]));
        pointer_ = end - 1;
      } else if (c == ':') {
        set_scheme(url_, buffer_);
        buffer_.clear();
        if (url_.scheme == "file") {
          state_ = State::file;
        } else if (url_.special && base_ != nullptr && base_->scheme() == url_.scheme) {
          state_ = State::special_relative_or_authority;
        } else if (url_.special) {
          state_ = State::special_authority_slashes;
        } else if (remaining_starts_with('/')) {
          state_ = State::path_or_authority;
          ++pointer_;
        } else {
          // Anything else after a non-special scheme, as in "mailto:x", becomes an opaque path
          // read byte by byte.
          url_.opaque_path = true;
          state_ = State::opaque_path;
        }
      } else {
        // Not a scheme after all: start over, reading the input as relative.
        buffer_.clear();
        state_ = State::no_scheme;
        // This wraps to the largest size_t so the loop's ++ restarts at 0; "ab1" without ":" is
        // then reparsed as relative.
        pointer_ = static_cast<std::size_t>(-1);
      }
      break;

    case State::no_scheme:
      // Without a base only an absolute address parses. With an opaque-path base, only an input
      // that starts with "#" is accepted.
      if (base_ == nullptr || (base_->has_opaque_path() && c != '#')) return std::unexpected("missing scheme");
      if (base_->has_opaque_path() && c == '#') {
        set_scheme(url_, base_->scheme());
        url_.path = base_->path();
        url_.opaque_path = true;
        copy_base_query(url_, *base_);
        url_.set_fragment("");
        state_ = State::fragment;
      } else if (!base_is_file()) {
        state_ = State::relative;
        --pointer_;
      } else {
        state_ = State::file;
        --pointer_;
      }
      break;

    case State::special_relative_or_authority:
      if (c == '/' && remaining_starts_with('/')) {
        state_ = State::special_authority_ignore_slashes;
        ++pointer_;
      } else {
        state_ = State::relative;
        --pointer_;
      }
      break;

    case State::path_or_authority:
      if (c == '/') {
        state_ = State::authority;
      } else {
        state_ = State::path;
        --pointer_;
      }
      break;

    case State::relative:
      set_scheme(url_, base_->scheme());
      // A leading slash keeps only the base's scheme. Anything else starts from the base's
      // authority, path and query and overrides them from c onward.
      if (c == '/' || is_special_backslash(c)) {
        state_ = State::relative_slash;
      } else {
        copy_base_authority(url_, *base_);
        url_.path = base_->path();
        copy_base_query(url_, *base_);
        if (c == '?') {
          url_.set_query("");
          state_ = State::query;
        } else if (c == '#') {
          url_.set_fragment("");
          state_ = State::fragment;
        } else if (c != end_of_input) {
          url_.clear_query();
          shorten_path(url_);
          state_ = State::path;
          --pointer_;
        }
      }
      break;

    case State::relative_slash:
      // A second slash, of either kind when special, starts an authority. Any other character
      // keeps the base authority and is read as a rooted path; the path state writes back the
      // consumed "/".
      if (url_.special && (c == '/' || c == '\\')) {
        state_ = State::special_authority_ignore_slashes;
      } else if (c == '/') {
        state_ = State::authority;
      } else {
        copy_base_authority(url_, *base_);
        state_ = State::path;
        --pointer_;
      }
      break;

    case State::special_authority_slashes:
      state_ = State::special_authority_ignore_slashes;
      // "//" is skipped at once when present. Otherwise c is read again by the next state, which
      // skips any number of "/" and "\", including none.
      if (c == '/' && remaining_starts_with('/')) {
        ++pointer_;
      } else {
        --pointer_;
      }
      break;

    case State::special_authority_ignore_slashes:
      if (c != '/' && c != '\\') {
        state_ = State::authority;
        --pointer_;
      }
      break;

    case State::authority:
      return read_authority();

    case State::host:
      return read_host();

    case State::port:
      if (is_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == end_of_input || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
        if (!buffer_.empty()) {
          // Leading zeros are allowed; anything past five digits is out of range.
          const std::size_t first = buffer_.find_first_not_of('0');
          // For example, "00080" strips to "80", which equals http's default and is dropped.
          // "65536" fails, and so does any run of six significant digits.
          const std::string_view digits =
              first == std::string::npos ? std::string_view("0") : std::string_view(buffer_).substr(first);
          unsigned port = 0;
          if (digits.size() > 5) return std::unexpected("port out of range");
          for (char d : digits) port = port * 10 + static_cast<unsigned>(d - '0');
          if (port > 65535) return std::unexpected("port out of range");
          if (default_port(url_.scheme) == port) {
            url_.port.reset();
          } else {
            url_.port = static_cast<std::uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::path_start;
        --pointer_;
      } else {
        return std::unexpected("invalid port");
      }
      break;

    case State::file:
      set_scheme(url_, "file");
      url_.set_host("");
      if (c == '/' || c == '\\') {
        state_ = State::file_slash;
      } else if (base_is_file()) {
        copy_base_host(url_, *base_);
        url_.path = base_->path();
        copy_base_query(url_, *base_);
        if (c == '?') {
          url_.set_query("");
          state_ = State::query;
        } else if (c == '#') {
          url_.set_fragment("");
          state_ = State::fragment;
        } else if (c != end_of_input) {
          url_.clear_query();
          // A relative input that begins with a drive letter replaces the base path instead of
          // resolving against it.
          if (!starts_with_windows_drive_letter(rest())) {
            shorten_path(url_);
          } else {
            url_.path.clear();
          }
          state_ = State::path;
          --pointer_;
        }
      } else {
        state_ = State::path;
        --pointer_;
      }
      break;

    case State::file_slash:
      if (c == '/' || c == '\\') {
        state_ = State::file_host;
      } else {
        if (base_is_file()) {
          copy_base_host(url_, *base_);
          const std::string_view base_drive = first_segment(base_->path());
          // The base's drive is kept, so a rooted path resolved against a file base on a drive
          // stays on that drive unless the input names its own.
          if (!starts_with_windows_drive_letter(rest()) && is_normalized_windows_drive_letter(base_drive)) {
            append_segment(url_, base_drive);
          }
        }
        state_ = State::path;
        --pointer_;
      }
      break;

    case State::file_host:
      if (c == end_of_input || c == '/' || c == '\\' || c == '?' || c == '#') {
        // The terminator is left for the next state; buffer_ holds the raw host text up to it.
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
          // "file://C:/" names a drive, not a host: the buffer becomes the first segment.
          url_.path += '/';
          // segment_start_ marks the drive as the path's first segment, so the path state ends it
          // at the re-read terminator, where end_path_segment turns "C|" into "C:".
          segment_start_ = url_.path.size();
          url_.path += buffer_;
          buffer_.clear();
          state_ = State::path;
        } else if (buffer_.empty()) {
          url_.set_host("");
          state_ = State::path_start;
        } else {
          if (auto host = parse_host(buffer_, false, url_.host); !host) return host;
          url_.has_host = true;
          // The host "localhost" is stored as an empty host, the same as the empty buffer case
          // above.
          if (url_.host == "localhost") url_.host.clear();
          buffer_.clear();
          state_ = State::path_start;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      break;

    case State::path_start:
      if (url_.special) {
        state_ = State::path;
        if (c != '/' && c != '\\') --pointer_;
      } else if (c == '?') {
        url_.set_query("");
        state_ = State::query;
      } else if (c == '#') {
        url_.set_fragment("");
        state_ = State::fragment;
      } else if (c != end_of_input) {
        state_ = State::path;
        if (c != '/') --pointer_;
      }
      break;

    case State::path:
      // Each segment begins by writing its "/" and remembering where its text starts, for
      // end_path_segment.
      if (segment_start_ == std::string::npos) {
        url_.path += '/';
        segment_start_ = url_.path.size();
      }
      if (c == end_of_input || is_path_separator(c) || c == '?' || c == '#') {
        end_path_segment(c);
        if (c == '?') {
          url_.set_query("");
          state_ = State::query;
        } else if (c == '#') {
          url_.set_fragment("");
          state_ = State::fragment;
        }
      } else {
        // The whole run up to the segment's end is encoded at once.
        std::size_t end = pointer_ + 1;
        while (end < input_.size() && !is_segment_end(static_cast<unsigned char>(input_[end]))) ++end;
        percent_encode(url_.path, input_.substr(pointer_, end - pointer_), EncodeSet::path);
        // pointer_ lands on the run's last byte, so the loop's ++ hands the separator, or the end,
        // to this state.
        pointer_ = end - 1;
      }
      break;

    case State::opaque_path:
      if (c == '?') {
        url_.set_query("");
        state_ = State::query;
      } else if (c == '#') {
        url_.set_fragment("");
        state_ = State::fragment;
      } else if (c == ' ') {
        // A space right before the query or fragment is encoded, so that it survives
        // when those are removed.
        const int next = at(pointer_ + 1);
        url_.path += next == '?' || next == '#' ? "%20" : " ";
      } else if (c != end_of_input) {
        // Other bytes, including each byte of a multi-byte character, are encoded one at a time
        // with the C0 control set.
        percent_encode_byte(url_.path, static_cast<unsigned char>(c), EncodeSet::c0_control);
      }
      break;

    case State::query:
      if (c == '#') {
        url_.set_fragment("");
        state_ = State::fragment;
      } else if (c != end_of_input) {
        // find returns npos when there is no "#", and min turns that into the input's end;
        // otherwise the run stops where the fragment starts.
        const std::size_t end = std::min(input_.find('#', pointer_), input_.size());
        percent_encode(url_.query, input_.substr(pointer_, end - pointer_),
                       url_.special ? EncodeSet::special_query : EncodeSet::query);
        pointer_ = end - 1;
      }
      break;

    case State::fragment:
      if (c != end_of_input) {
        percent_encode(url_.fragment, input_.substr(pointer_), EncodeSet::fragment);
        // The fragment takes everything left, so the next turn is the end of input and the loop
        // stops.
        pointer_ = input_.size() - 1;
      }
      break;
  }
  return {};
}

std::size_t Parser::authority_end() const {
  std::size_t i = pointer_;
  const char backslash = url_.special ? '\\' : '/';  // "/" again when "\\" is no separator
  for (; i < input_.size(); ++i) {
    const char c = input_[i];
    if (c == '/' || c == '?' || c == '#' || c == backslash) break;
  }
  return i;
}

std::expected<void, TextError> Parser::read_authority() {
  const std::size_t end = authority_end();
  const std::string_view authority = input_.substr(pointer_, end - pointer_);
  const std::size_t at_sign = authority.rfind('@');
  state_ = State::host;
  if (at_sign == std::string_view::npos) {
    // With no user information, the host state reads again from the authority's first character.
    --pointer_;
    return {};
  }
  // Everything before the last "@" is user information; its first ":" splits user
  // name from password. Any other "@" or ":" in it is encoded.
  if (at_sign + 1 == authority.size()) return std::unexpected("missing host");
  const std::string_view userinfo = authority.substr(0, at_sign);
  const std::size_t colon = userinfo.find(':');
  percent_encode(url_.username, userinfo.substr(0, colon), EncodeSet::userinfo);
  if (colon != std::string_view::npos) percent_encode(url_.password, userinfo.substr(colon + 1), EncodeSet::userinfo);
  // pointer_ lands on the "@", so the host starts right after it on the next turn.
  pointer_ += at_sign;
  return {};
}

std::expected<void, TextError> Parser::read_host() {
  const std::size_t end = authority_end();
  bool inside_brackets = false;
  std::size_t i = pointer_;
  // A ":" inside brackets belongs to an IPv6 address, so "[::1]:8080" splits at the ":" after the
  // "]".
  for (; i < end; ++i) {
    const char c = input_[i];
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    if (c == ':' && !inside_brackets) break;
  }
  const std::string_view text = input_.substr(pointer_, i - pointer_);
  if (i < end) {
    // A port follows.
    if (text.empty()) return std::unexpected("missing host");
    state_ = State::port;
  } else {
    if (url_.special && text.empty()) return std::unexpected("missing host");
    state_ = State::path_start;
    // This rewinds by one so that pointer_ ends just before the terminator and path_start reads
    // it.
    --i;
  }
  // Non-special schemes get opaque hosts. parse_host clears url_.host before writing, so no
  // earlier value lingers.
  if (auto host = parse_host(text, !url_.special, url_.host); !host) return host;
  url_.has_host = true;
  pointer_ = i;
  return {};
}

void Parser::end_path_segment(int c) {
  // The segment was written to the path as it came; dot segments are taken back out.
  const bool slash_follows = is_path_separator(c);
  const std::string_view segment = std::string_view(url_.path).substr(segment_start_);
  const bool double_dot = is_double_dot_segment(segment);
  if (double_dot || is_single_dot_segment(segment)) {
    // This drops the segment and the "/" written before it, taking "/a/." back to "/a".
    url_.path.resize(segment_start_ - 1);
    if (double_dot) shorten_path(url_);
    // A dot segment at the end, or before "?" or "#", leaves an empty last segment, so "/a/." ends
    // as "/a/".
    if (!slash_follows) append_segment(url_, "");
  } else if (segment_start_ == 1 && url_.scheme == "file" && is_windows_drive_letter(segment)) {
    // path[2] is the segment's second byte, so a first segment "C|" in a file address becomes
    // "C:".
    url_.path[2] = ':';
  }
  segment_start_ = std::string::npos;
}

}  // namespace

std::expected<void, TextError> parse_web_address_parts(std::string_view input, const WebAddress* base,
                                                       WebAddressParts& url) {
  url.clear();
  std::string storage;
  // The cleaned input may be a view into storage, which lives until run returns, as the parser's
  // views into input require.
  return Parser(clean_address_input(input, storage), base, url).run();
}

}  // namespace support
