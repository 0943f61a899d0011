// The bytes a web process greets the window's side and asks about a top-level
// navigation with.
#include "framework/navigation/decision_records.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Takes the first whole record off the front of `buffer`, as the window's side reads
// a stream: none while the buffer holds only part of one; `malformed` is set (and
// nothing taken) when what it holds can never be a record.
std::optional<framework::WebProcessRecord> take_web_process_record(std::string& buffer, bool& malformed) {
  const auto size = framework::web_process_record_size(buffer);
  malformed = size && *size > framework::max_web_process_record;
  if (!size || malformed || buffer.size() < *size) return std::nullopt;
  auto record = framework::read_web_process_record(std::string_view(buffer).substr(0, *size));
  buffer.erase(0, *size);
  return record;
}

TEST(NavigationQuestion, RoundTripsWhateverIsCutWhere) {
  const std::string address = "https://outside.example/conta?x=1#y\xc3\xa9";
  const auto bytes = framework::encode_navigation_question(0x0102030405060708u, address);
  ASSERT_TRUE(bytes);
  const auto second = framework::encode_navigation_question(7, "mailto:a@b.example");
  ASSERT_TRUE(second);
  const std::string stream = *bytes + *second;
  // Delivered a byte at a time, the questions come out whole and in order, once each.
  std::string buffer;
  std::vector<framework::NavigationQuestion> taken;
  for (char byte : stream) {
    buffer.push_back(byte);
    bool malformed = true;
    while (auto record = take_web_process_record(buffer, malformed)) {
      ASSERT_TRUE(record->question);
      EXPECT_FALSE(record->greeting);
      taken.push_back(*record->question);
    }
    EXPECT_FALSE(malformed);
  }
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].page, 0x0102030405060708u);
  EXPECT_EQ(taken[0].address, address);
  EXPECT_EQ(taken[1].page, 7u);
  EXPECT_EQ(taken[1].address, "mailto:a@b.example");
  EXPECT_TRUE(buffer.empty());
}

TEST(NavigationQuestion, AnEmptyAddressIsAQuestionToo) {
  std::string buffer = *framework::encode_navigation_question(1, "");
  bool malformed = true;
  const auto record = take_web_process_record(buffer, malformed);
  ASSERT_TRUE(record && record->question);
  EXPECT_EQ(record->question->address, "");
  EXPECT_FALSE(malformed);
}

TEST(NavigationQuestion, AddressesOverTheBoundAreNeitherSentNorBuffered) {
  const std::string longest(framework::max_question_address, 'a');
  EXPECT_TRUE(framework::encode_navigation_question(1, longest));
  EXPECT_FALSE(framework::encode_navigation_question(1, longest + "a"));
  // A length over the bound is malformed at once, before its bytes arrive.
  std::string header = framework::encode_navigation_question(1, "").value();
  const std::size_t over = framework::max_question_address + 1;
  for (int i = 0; i < 4; ++i) header[9 + i] = static_cast<char>((over >> (8 * i)) & 0xff);
  bool malformed = false;
  EXPECT_FALSE(take_web_process_record(header, malformed));
  EXPECT_TRUE(malformed);
  EXPECT_EQ(header.size(), 13u);
}

TEST(NavigationQuestion, GreetingsAndQuestionsComeOutInOrderWhateverIsCutWhere) {
  const std::string stream = framework::encode_guard_greeting(0x1122334455667788u) +
                             *framework::encode_navigation_question(3, "http://localhost/") +
                             framework::encode_guard_greeting(2);
  std::string buffer;
  std::vector<framework::WebProcessRecord> taken;
  for (char byte : stream) {
    buffer.push_back(byte);
    bool malformed = true;
    while (auto record = take_web_process_record(buffer, malformed)) taken.push_back(*record);
    EXPECT_FALSE(malformed);
  }
  ASSERT_EQ(taken.size(), 3u);
  ASSERT_TRUE(taken[0].greeting);
  EXPECT_FALSE(taken[0].question);
  EXPECT_EQ(taken[0].greeting->process, 0x1122334455667788u);
  ASSERT_TRUE(taken[1].question);
  EXPECT_FALSE(taken[1].greeting);
  EXPECT_EQ(taken[1].question->page, 3u);
  EXPECT_EQ(taken[1].question->address, "http://localhost/");
  ASSERT_TRUE(taken[2].greeting);
  EXPECT_EQ(taken[2].greeting->process, 2u);
  EXPECT_TRUE(buffer.empty());
}

TEST(NavigationQuestion, ARecordOfNoKnownKindIsMalformedAtOnce) {
  for (const std::string& bytes : {std::string("x"), std::string(1, '\0') + "12345678", std::string("Q")}) {
    std::string buffer = bytes;
    bool malformed = false;
    EXPECT_FALSE(take_web_process_record(buffer, malformed));
    EXPECT_TRUE(malformed);
    EXPECT_EQ(buffer, bytes);
  }
}

}  // namespace
