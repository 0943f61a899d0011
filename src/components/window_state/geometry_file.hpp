// The window geometry file's text: one JSON object mapping each window label to its
// WindowGeometry.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "components/window_state/window_geometry.hpp"
#include "support/text_error.hpp"

namespace components {

// Reads the file's text. Each entry's value is an object with all ten members (in
// any order; other members are skipped) or an array of exactly ten values in member
// order. A member given twice or missing, an integer out of its member's range, a
// number with a fraction or an exponent, a non-boolean where a boolean belongs, or
// anything but whitespace after the document makes the whole text unusable: the error
// says why. A label given twice keeps its later entry.
std::expected<GeometryTable, support::TextError> read_geometry_table(std::string_view text);

// The file's text: LF line ends, two-space indents, members in their fixed order, no
// final line feed; "{}" for an empty table. Entries come in the table's own order.
std::string render_geometry_table(const GeometryTable& table);

}  // namespace components
