/*
 * Reads and writes the window geometry table as JSON. One constant list of name and member-pointer
 * pairs drives both directions. read_geometry walks it by index for the array form or by name for
 * the object form, read_member checks each value's type and range, and render_geometry_table
 * writes members in that same list order. Changing the list's order therefore changes both which
 * array position feeds which member and the written order.
 */
#include "components/window_state/geometry_file.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/json_members.hpp"

namespace components {
namespace {

using json = nlohmann::json;

using MemberPointer =
    std::variant<std::uint32_t WindowGeometry::*, std::int32_t WindowGeometry::*, bool WindowGeometry::*>;

struct GeometryMember {
  std::string_view name;
  MemberPointer member;
};

// The members in the order in which they are written and in which the array form
// lists them.
constexpr GeometryMember geometry_members[] = {
    {"width", &WindowGeometry::width},
    {"height", &WindowGeometry::height},
    {"x", &WindowGeometry::x},
    {"y", &WindowGeometry::y},
    {"prev_x", &WindowGeometry::prev_x},
    {"prev_y", &WindowGeometry::prev_y},
    {"maximized", &WindowGeometry::maximized},
    {"visible", &WindowGeometry::visible},
    {"decorated", &WindowGeometry::decorated},
    {"fullscreen", &WindowGeometry::fullscreen},
};
// Ten members. The array-length error message in read_geometry spells this number out separately.
constexpr std::size_t member_count = std::size(geometry_members);

template <class T>
constexpr std::string_view expected_kind() {
  // The name of the expected kind that goes into the type error. Both integer member types are
  // named by their width and signedness.
  if constexpr (std::is_same_v<T, bool>) return "a boolean";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  return "i32";
}

// Stores `value` in `member` of `into` when it has the member's type and range.
std::expected<void, support::TextError> read_member(const json& value, const GeometryMember& member,
                                                    WindowGeometry& into) {
  // std::visit instantiates the lambda once per member-pointer type, so T is the exact type of the
  // member being read.
  return std::visit(
      [&](auto pointer) -> std::expected<void, support::TextError> {
        using T = std::remove_reference_t<decltype(into.*pointer)>;
        const auto wrong = [&] {
          return std::unexpected(support::invalid_type(value, expected_kind<T>(), member.name));
        };
        if constexpr (std::is_same_v<T, bool>) {
          if (!value.is_boolean()) return wrong();
          into.*pointer = value.get<bool>();
        } else {
          // A fraction or an exponent makes a floating-point value, never an integer.
          if (value.is_number_unsigned()) {
            // Checked before is_number_integer, which also holds for unsigned values. A large
            // value such as 3000000000 reads as unsigned and fails in_range for i32. A negative
            // value such as -5 reads as signed and fails in_range for u32.
            const auto number = value.get<std::uint64_t>();
            if (!std::in_range<T>(number)) return wrong();
            into.*pointer = static_cast<T>(number);
          } else if (value.is_number_integer()) {
            const auto number = value.get<std::int64_t>();
            if (!std::in_range<T>(number)) return wrong();
            into.*pointer = static_cast<T>(number);
          } else {
            // Floating-point numbers, strings, null, arrays and objects all land here.
            return wrong();
          }
        }
        return {};
      },
      member.member);
}

std::expected<WindowGeometry, support::TextError> read_geometry(const json& value) {
  // Every member is overwritten on success, since both forms require all ten.
  WindowGeometry geometry;
  if (value.is_array()) {
    if (value.size() != member_count)
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected 10 values");
    for (std::size_t i = 0; i < member_count; ++i)
      if (auto read = read_member(value[i], geometry_members[i], geometry); !read) return std::unexpected(read.error());
    return geometry;
  }
  if (!value.is_object()) return std::unexpected(support::invalid_type(value, "a window geometry"));
  for (const GeometryMember& member : geometry_members) {
    // An error from find_member is passed on as is; a null result means the member is absent.
    auto found = support::find_member(value, {member.name});
    if (!found) return std::unexpected(found.error());
    if (*found == nullptr) return std::unexpected(support::missing_field(member.name));
    if (auto read = read_member(**found, member, geometry); !read) return std::unexpected(read.error());
  }
  return geometry;
}

// A JSON string: quotes, backslashes and control characters escaped, the rest as is.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[static_cast<unsigned char>(c) >> 4];
          out += hex[static_cast<unsigned char>(c) & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_member_value(std::string& out, const WindowGeometry& geometry, const GeometryMember& member) {
  std::visit(
      [&](auto pointer) {
        const auto value = geometry.*pointer;
        // Because value is declared const auto, its type is const bool exactly for the boolean
        // members. Every integer member goes through std::to_string.
        if constexpr (std::is_same_v<decltype(value), const bool>)
          out += value ? "true" : "false";
        else
          out += std::to_string(value);
      },
      member.member);
}

}  // namespace

std::expected<GeometryTable, support::TextError> read_geometry_table(std::string_view text) {
  auto entries = support::parse_json_object_entries(text);
  if (!entries) return std::unexpected(entries.error());
  GeometryTable table;
  for (auto& [label, value] : *entries) {
    auto geometry = read_geometry(value);
    if (!geometry) return std::unexpected(geometry.error());
    // A label seen again replaces its earlier entry, so the later one wins.
    table.insert_or_assign(std::move(label), *geometry);
  }
  return table;
}

std::string render_geometry_table(const GeometryTable& table) {
  if (table.empty()) return "{}";
  std::string out = "{";
  bool first_entry = true;
  for (const auto& [label, geometry] : table) {
    // std::exchange returns the old flag and clears it, so only the first entry omits the comma.
    // Two entries a and b give "{\n  "a": {…\n  },\n  "b": {…\n  }\n}".
    out += std::exchange(first_entry, false) ? "\n  " : ",\n  ";
    append_json_string(out, label);
    out += ": {";
    bool first_member = true;
    for (const GeometryMember& member : geometry_members) {
      out += std::exchange(first_member, false) ? "\n    " : ",\n    ";
      append_json_string(out, member.name);
      out += ": ";
      append_member_value(out, geometry, member);
    }
    out += "\n  }";
  }
  // Closes the top-level object with no final line feed after the brace.
  out += "\n}";
  return out;
}

}  // namespace components
