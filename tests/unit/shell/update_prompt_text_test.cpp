/*
 * Checks the fixed texts of the update prompt and its one-line failure report. The prompt message
 * is built around a new and a current version, and the title and both button labels are compared
 * byte for byte. update_failure_line is checked for its prefix, its escaping of control bytes and
 * its single closing line feed. The last test has four threads call print_update_failure while
 * four others fprintf differently formatted lines to the same unbuffered temporary file. It then
 * parses the whole file to show that no line was torn.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "shell/update_task.hpp"

namespace {

struct MessageCase {
  std::string_view new_version;
  std::string_view current_version;
  std::string_view expected;
};

class UpdatePromptMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(UpdatePromptMessage, IsTheFixedTextAroundBothVersions) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(oltrevan::update_prompt_message(c.new_version, c.current_version), c.expected);
}

// Only the two version strings differ between the expected texts; the text around them is the same
// bytes, split across literals at different points. Versions pass through verbatim, pre-release
// and build suffixes included. A new version that differs only by build metadata (0.2.0+1 against
// 0.2.0) still gets the full message.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdatePromptMessage,
    testing::Values(
        MessageCase{
            "0.3.0", "0.2.0",
            "A vers\xC3\xA3o 0.3.0 do Oltrevan est\xC3\xA1 dispon\xC3\xADvel (voc\xC3\xAA est\xC3\xA1 na 0.2.0).\n"
            "\nA atualiza\xC3\xA7\xC3\xA3o leva poucos segundos e o aplicativo reabre sozinho."},
        MessageCase{
            "0.3.0-beta.1+7", "0.2.0",
            "A vers\xC3\xA3o 0.3.0-beta.1+7 do Oltrevan est\xC3\xA1 dispon\xC3\xADvel (voc\xC3\xAA est\xC3\xA1 na "
            "0.2.0).\n\nA atualiza\xC3\xA7\xC3\xA3o leva poucos segundos e o aplicativo reabre sozinho."},
        MessageCase{
            "0.2.0+1", "0.2.0",
            "A vers\xC3\xA3o 0.2.0+1 do Oltrevan est\xC3\xA1 dispon\xC3\xADvel (voc\xC3\xAA est\xC3\xA1 na 0.2.0)"
            ".\n\nA atualiza\xC3\xA7\xC3\xA3o leva poucos segundos e o aplicativo reabre sozinho."}));

TEST(UpdatePromptTexts, AreTheProductsOwnBytes) {
  EXPECT_EQ(oltrevan::update_prompt_title, "Atualiza\xC3\xA7\xC3\xA3o dispon\xC3\xADvel");
  // The size counts bytes, so the three two-byte escapes add 6 to the 19 plain bytes, giving 25.
  EXPECT_EQ(oltrevan::update_prompt_title.size(), 25u);
  EXPECT_EQ(oltrevan::update_now_label, "Atualizar agora");
  EXPECT_EQ(oltrevan::update_later_label, "Depois");
}

TEST(UpdateFailureLine, IsThePrefixTheTextAndOneLineFeed) {
  EXPECT_EQ(oltrevan::update_failure_line("Could not fetch a valid release JSON from the remote"),
            "atualiza\xC3\xA7\xC3\xA3o: Could not fetch a valid release JSON from the remote\n");
  // Empty text still gets the prefix and the line feed.
  EXPECT_EQ(oltrevan::update_failure_line(""), "atualiza\xC3\xA7\xC3\xA3o: \n");
  EXPECT_EQ(oltrevan::update_failure_line("`Download request failed with status: 404 Not Found`"),
            "atualiza\xC3\xA7\xC3\xA3o: `Download request failed with status: 404 Not Found`\n");
  // Control characters from a server's text are escaped, so the line stays one line.
  EXPECT_EQ(oltrevan::update_failure_line("duplicate field `a\nb`"),
            "atualiza\xC3\xA7\xC3\xA3o: duplicate field `a\\nb`\n");
  // The explicit length 15 keeps the embedded NUL and the '.' after it, which the C-string
  // constructor would cut off; each control byte, NUL included, comes back as a printable escape.
  EXPECT_EQ(oltrevan::update_failure_line(std::string("r\r t\t e\x1B d\x7F z\0.", 15)),
            "atualiza\xC3\xA7\xC3\xA3o: r\\r t\\t e\\x1B d\\x7F z\\x00.\n");
  // Backslashes and the two high bytes pass through unchanged.
  EXPECT_EQ(oltrevan::update_failure_line("C:\\Temp \xC3\xA9"), "atualiza\xC3\xA7\xC3\xA3o: C:\\Temp \xC3\xA9\n");
}

// Failure lines written while other threads write to the same stream come out whole.
TEST(UpdateFailureLine, IsNeverInterleavedWithOtherOutput) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::setvbuf(stream, nullptr, _IONBF, 0);  // like the error stream
  const std::string long_text(5000, 'x');
  constexpr int lines_per_thread = 200;
  {
    // Each of the four rounds starts one failure writer and one plain fprintf writer; the jthreads
    // join when the vector leaves this block, before the file is rewound and read.
    std::vector<std::jthread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&] {
        for (int i = 0; i < lines_per_thread; ++i) oltrevan::print_update_failure(long_text, stream);
      });
      writers.emplace_back([&] {
        for (int i = 0; i < lines_per_thread; ++i) std::fprintf(stream, "outro %s\n", long_text.c_str());
      });
    }
  }
  std::rewind(stream);
  const std::string failure_line = oltrevan::update_failure_line(long_text);
  const std::string other_line = "outro " + long_text + "\n";
  std::string contents;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) contents.append(buffer, n);
  std::fclose(stream);

  int failures = 0, others = 0;
  // Walks the contents greedily: every position must start a complete failure line or a complete
  // other line, so a torn or interleaved line fails at its byte offset. The two kinds cannot be
  // confused because their first bytes differ ('a' against 'o').
  for (std::size_t at = 0; at < contents.size();) {
    if (contents.compare(at, failure_line.size(), failure_line) == 0) {
      ++failures;
      at += failure_line.size();
    } else if (contents.compare(at, other_line.size(), other_line) == 0) {
      ++others;
      at += other_line.size();
    } else {
      FAIL() << "torn line at byte " << at;
    }
  }
  // With no lost or merged lines, each kind appears 4 × 200 = 800 times.
  EXPECT_EQ(failures, 4 * lines_per_thread);
  EXPECT_EQ(others, 4 * lines_per_thread);
}

}  // namespace
