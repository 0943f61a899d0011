#include "support/json_members.hpp"

#include <cstdint>
#include <list>
#include <vector>

namespace support {
namespace {

using json = nlohmann::json;

// A value JSON text cannot produce, so it cannot be mistaken for real content.
constexpr std::uint8_t duplicate_marker_subtype = 0xd0;

json duplicate_marker() { return json::binary(std::vector<std::uint8_t>{}, duplicate_marker_subtype); }

// Builds the document like the library's own reader, except that a repeated member
// name stores the marker; the repeated value is still read (into scratch space) so
// the text is checked whole.
class MarkingBuilder {
 public:
  // With `root_entries`, the root object's members go to entries() instead, so a
  // repeated root member keeps both values.
  explicit MarkingBuilder(bool root_entries = false) : root_entries_(root_entries) {}

  bool null() { return place(json(nullptr)); }
  bool boolean(bool value) { return place(json(value)); }
  bool number_integer(json::number_integer_t value) { return place(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return place(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return place(json(value)); }
  bool string(json::string_t& value) { return place(json(std::move(value))); }
  bool binary(json::binary_t& value) { return place(json::binary(std::move(value))); }

  bool start_object(std::size_t) {
    open_.push_back(placed(json::object()));
    return true;
  }
  bool key(json::string_t& name) {
    json& object = *open_.back();
    repeated_ = !at_root_entries() && object.contains(name);
    key_ = std::move(name);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(placed(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    error_ = failure.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (error_.starts_with("[json.exception.")) {
      auto end = error_.find("] ");
      if (end != std::string::npos) error_.erase(0, end + 2);
    }
    return false;
  }

  json take_root() { return std::move(root_); }
  std::list<std::pair<std::string, json>>& entries() { return entries_; }
  const std::string& error() const { return error_; }

 private:
  bool place(json value) {
    placed(std::move(value));
    return true;
  }

  // Stores `value` where the document stands and returns where it went.
  json* placed(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (at_root_entries()) return &entries_.emplace_back(std::move(key_), std::move(value)).second;
    json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    if (repeated_) {
      container[key_] = duplicate_marker();
      return &scratch_.emplace_back(std::move(value));
    }
    json& slot = container[key_];
    slot = std::move(value);
    return &slot;
  }

  bool at_root_entries() const { return root_entries_ && open_.size() == 1 && open_.front()->is_object(); }

  bool root_entries_ = false;
  json root_;
  std::list<std::pair<std::string, json>> entries_;  // a list: values stay put while filled
  std::vector<json*> open_;                          // containers being filled, innermost last
  std::list<json> scratch_;                          // repeated members' values, kept only while they are read
  std::string key_;
  bool repeated_ = false;
  std::string error_;
};

std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// Parses the whole of `text` into `builder`: one value, then nothing but whitespace.
// The library's reader takes a NUL byte for the end of the text, so a document
// followed by a NUL and anything else would pass; JSON has no place for a raw NUL
// (inside a string it must be escaped), so any NUL makes the text invalid.
std::expected<void, TextError> parse_whole(std::string_view text, MarkingBuilder& builder) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos)
    return std::unexpected("syntax error at byte " + std::to_string(nul + 1) + ": a NUL byte");
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true, false))
    return std::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  return {};
}

}  // namespace

std::expected<nlohmann::json, TextError> parse_json_marking_duplicates(std::string_view text) {
  MarkingBuilder builder;
  if (auto parsed = parse_whole(text, builder); !parsed) return std::unexpected(parsed.error());
  return builder.take_root();
}

std::expected<std::vector<std::pair<std::string, nlohmann::json>>, TextError> parse_json_object_entries(
    std::string_view text) {
  MarkingBuilder builder(true);
  if (auto parsed = parse_whole(text, builder); !parsed) return std::unexpected(parsed.error());
  const json root = builder.take_root();
  if (!root.is_object()) return std::unexpected(invalid_type(root, "a map"));
  auto& entries = builder.entries();
  return std::vector<std::pair<std::string, json>>(std::make_move_iterator(entries.begin()),
                                                   std::make_move_iterator(entries.end()));
}

std::expected<const nlohmann::json*, TextError> find_member(const nlohmann::json& object,
                                                            std::initializer_list<std::string_view> names) {
  const json* found = nullptr;
  for (std::string_view name : names) {
    auto member = object.find(std::string(name));
    if (member == object.end()) continue;
    if (found != nullptr || is_duplicate_marker(*member))
      return std::unexpected("duplicate field `" + std::string(*names.begin()) + "`");
    found = &*member;
  }
  return found;
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected, std::string_view member) {
  std::string text = "invalid type: " + describe(value) + ", expected " + std::string(expected);
  if (!member.empty()) text += " for `" + std::string(member) + "`";
  return text;
}

std::string missing_field(std::string_view member) { return "missing field `" + std::string(member) + "`"; }

bool is_duplicate_marker(const nlohmann::json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == duplicate_marker_subtype;
}

}  // namespace support
