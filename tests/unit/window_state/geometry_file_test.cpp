// The window geometry file's text: what the reader accepts, what makes a file
// unusable, and the writer's exact bytes.
#include "components/window_state/geometry_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using components::GeometryTable;
using components::read_geometry_table;
using components::render_geometry_table;
using components::WindowGeometry;

// The layout's own example.
constexpr std::string_view example =
    "{\n"
    "  \"main\": {\n"
    "    \"width\": 1440,\n"
    "    \"height\": 900,\n"
    "    \"x\": 240,\n"
    "    \"y\": 90,\n"
    "    \"prev_x\": 0,\n"
    "    \"prev_y\": 0,\n"
    "    \"maximized\": false,\n"
    "    \"visible\": true,\n"
    "    \"decorated\": true,\n"
    "    \"fullscreen\": false\n"
    "  }\n"
    "}";

// The example's values in WindowGeometry order: width, height, x, y, prev_x, prev_y, maximized,
// visible, decorated, fullscreen.
constexpr WindowGeometry example_geometry{1440, 900, 240, 90, 0, 0, false, true, true, false};

// An entry with every member given, with `members` spliced in place of the ones it
// names (each text below replaces one whole member).
std::string entry_with(const std::string& replace, const std::string& by) {
  // `replace` is found by its first occurrence and replaced once; the EXPECT flags a text that
  // does not occur. An empty `replace` keeps every member as listed.
  std::string members =
      R"("width": 1440, "height": 900, "x": -240, "y": 90, "prev_x": 7, "prev_y": -8, "maximized": true, )"
      R"("visible": false, "decorated": true, "fullscreen": false)";
  if (!replace.empty()) {
    const auto at = members.find(replace);
    EXPECT_NE(at, std::string::npos) << replace;
    members.replace(at, replace.size(), by);
  }
  return "{" + members + "}";
}

// What entry_with("", "") reads as; the negative x and prev_y check the signed members.
constexpr WindowGeometry entry_geometry{1440, 900, -240, 90, 7, -8, true, false, true, false};

TEST(GeometryFile, ReadsTheExample) {
  auto table = read_geometry_table(example);
  ASSERT_TRUE(table) << table.error().display_text();
  // GeometryTable compares by value, so one EXPECT_EQ covers every member of the entry.
  EXPECT_EQ(*table, (GeometryTable{{"main", example_geometry}}));
}

TEST(GeometryFile, WritesTheExampleByteForByte) {
  // The writer indents two spaces per level, puts one member on each line, and ends at the closing
  // brace with no newline.
  EXPECT_EQ(render_geometry_table({{"main", example_geometry}}), example);
}

TEST(GeometryFile, WritesAnEmptyTableAsTwoBraces) {
  // An empty table round-trips through the two-brace text.
  EXPECT_EQ(render_geometry_table({}), "{}");
  auto table = read_geometry_table("{}");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->empty());
}

TEST(GeometryFile, WritesEveryEntryWithItsLabelEscaped) {
  const GeometryTable table{
      {"main", example_geometry},
      {"a \"b\"\\c\n\t\x01\x1f\x7f é", WindowGeometry{1, 2, -3, -4, 5, 6, true, false, false, true}},
      {"", components::default_window_geometry}};
  const std::string text = render_geometry_table(table);
  EXPECT_NE(text.find("  \"a \\\"b\\\"\\\\c\\n\\t\\u0001\\u001f\x7f é\": {\n"), std::string::npos) << text;
  // An empty label is written as its own entry; default_window_geometry's width is 0, as this
  // check expects.
  EXPECT_NE(text.find("\n  \"\": {\n    \"width\": 0,"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  // The last entry closes at two spaces of indentation and the document ends with no trailing
  // newline.
  EXPECT_EQ(text.substr(text.size() - 6), "\n  }\n}");
  // What is written reads back the same.
  auto again = read_geometry_table(text);
  ASSERT_TRUE(again) << again.error().display_text();
  EXPECT_EQ(*again, table);
}

struct Usable {
  const char* name;
  std::string text;
  GeometryTable expected;
};

// Forms the reader accepts besides the writer's own: any member order; unknown members skipped
// even with duplicated keys inside them; an array of the ten values in member order; a repeated
// label where the later entry wins; whitespace between any tokens; the full 32-bit ranges; and
// escaped labels.
TEST(GeometryFile, ReadsTheFormsItAccepts) {
  // The lowest int is written as -2147483647 - 1 because the literal 2147483648 is not an int.
  // Width is unsigned, so 4294967295 is its top.
  const std::vector<Usable> cases = {
      {"members in another order",
       R"({"w": {"fullscreen": false, "decorated": true, "visible": false,
          "maximized": true, "prev_y": -8, "prev_x": 7, "y": 90, "x": -240, "height": 900, "width": 1440}})",
       {{"w", entry_geometry}}},
      {"unknown members skipped whatever their values",
       R"({"w": )" +
           entry_with("\"x\": -240", R"("x": -240, "extra": [1, {"a": 1, "a": 2}], "more": 1.5e300, "more": null)") +
           "}",
       {{"w", entry_geometry}}},
      {"array form", R"({"w": [1440, 900, -240, 90, 7, -8, true, false, true, false]})", {{"w", entry_geometry}}},
      {"a label twice: the later wins",
       R"({"w": [1, 1, 1, 1, 1, 1, false, true, true, false], "v": )" + entry_with("", "") + R"(, "w": )" +
           entry_with("", "") + "}",
       {{"w", entry_geometry}, {"v", entry_geometry}}},
      {"whitespace around every token",
       " \t\r\n{ \"w\" :\n" + entry_with("", "") + " }\n\r\t ",
       {{"w", entry_geometry}}},
      {"range limits",
       R"({"w": [4294967295, 0, -2147483648, 2147483647, 0, 0, false, true, true, false]})",
       {{"w", WindowGeometry{4294967295u, 0, -2147483647 - 1, 2147483647, 0, 0, false, true, true, false}}}},
      {"escaped label",
       R"({"a\"\u00e9\n": [1, 2, 3, 4, 5, 6, false, true, true, false]})",
       {{"a\"é\n", WindowGeometry{1, 2, 3, 4, 5, 6, false, true, true, false}}}},
  };
  for (const Usable& c : cases) {
    // SCOPED_TRACE names the failing case in any assertion message below.
    SCOPED_TRACE(c.name);
    auto table = read_geometry_table(c.text);
    ASSERT_TRUE(table) << table.error().display_text();
    EXPECT_EQ(*table, c.expected);
  }
}

struct Unusable {
  const char* name;
  std::string text;
};

// Any one of these makes read_geometry_table refuse the whole file rather than skip the bad part.
// The cases include: trailing bytes, a NUL among them; a known member missing, doubled,
// non-integer, out of its 32-bit range or of the wrong type; an array not of exactly ten values;
// and JSON extensions such as trailing commas and comments. A bad entry refuses the file even when
// a later entry with the same label is good.
TEST(GeometryFile, AnyOfTheseMakesTheWholeFileUnusable) {
  const std::string good = entry_with("", "");
  // std::string("\0garbage", 8) keeps the NUL and the text after it, which a plain literal would
  // end at.
  const std::vector<Unusable> cases = {
      {"empty", ""},
      {"truncated", "{\"main\": " + good},
      {"truncated inside an entry", std::string(example.substr(0, example.size() - 20))},
      {"text after the closing brace", "{\"main\": " + good + "} x"},
      {"a second document", "{\"main\": " + good + "} {}"},
      {"a NUL byte then text after the document", "{\"main\": " + good + "}" + std::string("\0garbage", 8)},
      {"a NUL byte alone after the document", "{\"main\": " + good + "}\n" + std::string(1, '\0')},
      {"not an object", "[" + good + "]"},
      {"a bare value", "1"},
      {"missing member", "{\"main\": " + entry_with("\"fullscreen\": false", "\"fullscreenx\": false") + "}"},
      {"member given twice", "{\"main\": " + entry_with("\"x\": -240", "\"x\": -240, \"x\": -240") + "}"},
      {"width with a fraction", "{\"main\": " + entry_with("\"width\": 1440", "\"width\": 1440.0") + "}"},
      {"width with an exponent", "{\"main\": " + entry_with("\"width\": 1440", "\"width\": 1e3") + "}"},
      {"x with an exponent", "{\"main\": " + entry_with("\"x\": -240", "\"x\": -2E2") + "}"},
      {"width negative", "{\"main\": " + entry_with("\"width\": 1440", "\"width\": -1440") + "}"},
      {"width above 32 bits", "{\"main\": " + entry_with("\"width\": 1440", "\"width\": 4294967296") + "}"},
      {"x below 32 bits", "{\"main\": " + entry_with("\"x\": -240", "\"x\": -2147483649") + "}"},
      {"y above 32 bits", "{\"main\": " + entry_with("\"y\": 90", "\"y\": 2147483648") + "}"},
      {"huge integer", "{\"main\": " + entry_with("\"y\": 90", "\"y\": 123456789012345678901234567890") + "}"},
      {"width as a string", "{\"main\": " + entry_with("\"width\": 1440", "\"width\": \"1440\"") + "}"},
      {"maximized as a string", "{\"main\": " + entry_with("\"maximized\": true", "\"maximized\": \"true\"") + "}"},
      {"visible as a number", "{\"main\": " + entry_with("\"visible\": false", "\"visible\": 0") + "}"},
      {"decorated null", "{\"main\": " + entry_with("\"decorated\": true", "\"decorated\": null") + "}"},
      {"entry not an object", "{\"main\": \"big\"}"},
      {"entry null", "{\"main\": null}"},
      {"array of nine", R"({"w": [1440, 900, -240, 90, 7, -8, true, false, true]})"},
      {"array of eleven", R"({"w": [1440, 900, -240, 90, 7, -8, true, false, true, false, false]})"},
      {"array with a wrong type", R"({"w": [1440, 900, -240, 90, 7, -8, true, false, 1, false]})"},
      {"bad entry overridden by a later label", "{\"w\": {}, \"w\": " + good + "}"},
      {"a good entry beside a bad one", "{\"v\": " + good + ", \"w\": {\"width\": 1}}"},
      {"invalid JSON token", "{\"main\": " + entry_with("\"maximized\": true", "\"maximized\": True") + "}"},
      {"trailing comma", "{\"main\": " + good + ",}"},
      {"comment", "{\"main\": " + good + "/* c */}"},
  };
  for (const Unusable& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = read_geometry_table(c.text);
    // table->size() is evaluated only when the expectation fails, that is, when the table holds a
    // value.
    EXPECT_FALSE(table) << "read " << table->size() << " entries from " << c.text;
  }
}

}  // namespace
