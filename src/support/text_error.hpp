// The error of a step whose failure is only words: what went wrong, for a person or a
// log line. Every result that fails this way is std::expected<T, TextError>; an error
// whose caller decides on more than its text has a type of its own.
#pragma once
#include <string>
#include <utility>

namespace support {

class TextError {
 public:
  // Made from its text without ceremony, so `return std::unexpected("...")` reads as
  // what it says.
  TextError(std::string text) : text_(std::move(text)) {}
  TextError(const char* text) : text_(text) {}

  const std::string& display_text() const { return text_; }
  bool operator==(const TextError&) const = default;

 private:
  std::string text_;
};

}  // namespace support
