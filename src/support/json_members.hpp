// Reading JSON records strictly: a text parsed so that a member given twice is not
// silently collapsed, and typed look-ups of an object's members by name (with an
// alternative spelling) whose errors name the member.
#pragma once
#include <expected>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/text_error.hpp"

namespace support {

// Parses JSON text: one value and nothing after it but whitespace (a NUL byte
// anywhere makes the text invalid). An object member given more than once keeps its name but holds a
// marker instead of a value, which find_member reports as a duplicate; members
// nobody asks for may repeat freely. The error is the parser's message.
std::expected<nlohmann::json, TextError> parse_json_marking_duplicates(std::string_view text);

// Parses JSON text whose root is an object and gives its members back as (name,
// value) pairs in document order, a name given twice included; inside each value a
// repeated member is marked as above. A root of any other kind is an error.
std::expected<std::vector<std::pair<std::string, nlohmann::json>>, TextError> parse_json_object_entries(
    std::string_view text);

// The member of `object` under any of `names` (the first is its proper name), null
// when absent. A member given twice, or under two of the names, is an error
// "duplicate field `<proper name>`".
std::expected<const nlohmann::json*, TextError> find_member(const nlohmann::json& object,
                                                            std::initializer_list<std::string_view> names);

// "invalid type: <what `value` is>, expected <expected>" plus " for `<member>`" when
// a member is named.
std::string invalid_type(const nlohmann::json& value, std::string_view expected, std::string_view member = {});

// "missing field `<member>`".
std::string missing_field(std::string_view member);

// Whether `value` is the duplicate marker (a member's value that was given twice).
bool is_duplicate_marker(const nlohmann::json& value);

}  // namespace support
