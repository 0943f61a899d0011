// Loading the URL conformance data (web-platform-tests' JSON files) for the tests.
#pragma once
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace web_address_test {

// Stands in for a lone UTF-16 surrogate escape, which has no UTF-8 form and which
// the JSON reader rejects: the marker, a noncharacter the file must not use, followed
// by the surrogate's four hex digits.
inline constexpr std::string_view lone_surrogate_marker = "\xEF\xB7\x90";  // U+FDD0

inline bool is_surrogate_escape(std::string_view text, std::size_t i, char first_low, char first_high) {
  if (i + 6 > text.size() || text[i] != '\\' || (text[i + 1] != 'u') || (text[i + 2] | 0x20) != 'd') return false;
  const char third = static_cast<char>(text[i + 3] | 0x20);
  return third >= first_low && third <= first_high;
}

// Replaces every escaped lone surrogate with the marker's escape; pairs stay.
inline std::string mark_lone_surrogates(std::string_view text, std::size_t& marked) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    const bool high = is_surrogate_escape(text, i, '8', 'b');
    const bool low = is_surrogate_escape(text, i, 'c', 'f');
    if (high && is_surrogate_escape(text, i + 6, 'c', 'f')) {
      out.append(text.substr(i, 12));
      i += 11;
    } else if (high || low) {
      out += "\\ufdd0";
      out.append(text.substr(i + 2, 4));
      i += 5;
      ++marked;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The bytes a UTF-8 API receives for a string with lone surrogates: each one in its
// generalized UTF-8 form (three bytes starting with 0xED), which is ill-formed UTF-8.
inline std::string with_lone_surrogates_as_bytes(std::string text) {
  for (std::size_t at = text.find(lone_surrogate_marker); at != std::string::npos;
       at = text.find(lone_surrogate_marker, at)) {
    const unsigned value = static_cast<unsigned>(std::stoul(text.substr(at + 3, 4), nullptr, 16));
    const char bytes[3] = {static_cast<char>(0xE0 | (value >> 12)), static_cast<char>(0x80 | ((value >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (value & 0x3F))};
    text.replace(at, 7, bytes, 3);
  }
  return text;
}

inline nlohmann::json load_test_data(const std::string& file_name) {
  const std::string path = std::string(OLTREVAN_TESTDATA_DIR) + "/url/" + file_name;
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string original = text.str();
  std::size_t marked = 0;
  std::string marked_text = mark_lone_surrogates(original, marked);
  if (marked > 0 && (original.find(lone_surrogate_marker) != std::string::npos ||
                     original.find("\\ufdd0") != std::string::npos || original.find("\\uFDD0") != std::string::npos)) {
    throw std::runtime_error(path + " already uses the lone surrogate marker");
  }
  nlohmann::json data = nlohmann::json::parse(marked_text);
  if (marked > 0) {
    for (auto& test : data) {
      if (test.is_object() && test.contains("input")) {
        test["input"] = with_lone_surrogates_as_bytes(test["input"].get<std::string>());
      }
    }
  }
  return data;
}

}  // namespace web_address_test
