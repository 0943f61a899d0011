// The activation message as both ends see it: the record's header, the payload a later
// instance sends, and what the first instance makes of each form of payload.
#include "components/single_instance/activation_message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using components::ActivationRequest;

// One decoding case: the header tag and raw payload given, and the request expected, or nullopt
// when the tag is not one the decoder reads.
struct Decoding {
  const char* name;
  std::uint64_t tag;
  std::string payload;
  std::optional<ActivationRequest> request;
};

using namespace std::string_literals;

// Tag 1543 reads a NUL-separated payload whose first piece is the working directory and whose
// other pieces are arguments. Tag 1542 uses '|' as the separator and stops at the first NUL. Any
// other 64-bit tag gives nullopt, even one whose low 32 bits equal 1543.
TEST(ActivationMessage, DecodesEachFormAndIgnoresOtherTags) {
  const std::vector<Decoding> cases = {
      {"current form", 1543, "/home/ana\0/opt/oltrevan/oltrevan\0--x\0\xC3\xA9"s,
       ActivationRequest{{"/opt/oltrevan/oltrevan", "--x", "\xC3\xA9"}, "/home/ana"}},
      {"trailing NUL gives a last, empty argument", 1543, "/home\0prog\0"s, ActivationRequest{{"prog", ""}, "/home"}},
      {"empty pieces are kept", 1543, "\0\0a"s, ActivationRequest{{"", "a"}, ""}},
      {"no NUL: a working directory alone", 1543, "/home/ana", ActivationRequest{{}, "/home/ana"}},
      {"empty payload", 1543, "", ActivationRequest{{}, ""}},
      {"invalid UTF-8 becomes U+FFFD", 1543, "/h\xFF\0a\xE2\x82"s,
       ActivationRequest{{"a\xEF\xBF\xBD"}, "/h\xEF\xBF\xBD"}},
      {"older form: '|' between pieces", 1542, "/home|prog|--x", ActivationRequest{{"prog", "--x"}, "/home"}},
      {"older form stops at the first NUL", 1542, "/home|prog\0|ignored"s, ActivationRequest{{"prog"}, "/home"}},
      {"older form, trailing '|'", 1542, "/home|", ActivationRequest{{""}, "/home"}},
      {"older form, empty", 1542, "", ActivationRequest{{}, ""}},
      {"other tag", 74, "/home\0prog"s, std::nullopt},
      {"tag 0", 0, "", std::nullopt},
      {"tag with high bits", (std::uint64_t{1} << 32) | 1543, "/home", std::nullopt},
  };
  for (const Decoding& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = components::decode_activation_payload(c.tag, c.payload);
    // Asserted, so a case that wrongly yields nothing stops before its members are read; cases
    // expecting nullopt end at the continue.
    ASSERT_EQ(decoded.has_value(), c.request.has_value());
    if (!decoded) continue;
    EXPECT_EQ(decoded->working_directory, c.request->working_directory);
    EXPECT_EQ(decoded->arguments, c.request->arguments);
  }
}

TEST(ActivationMessage, PayloadOfTheCurrentFormDecodesToWhatWasSent) {
  const std::vector<ActivationRequest> sent = {
      {{"/usr/bin/oltrevan"}, "/home/ana"},
      {{"/usr/bin/oltrevan", "", "--a b", "\xC3\xA7"}, "/tmp/p\xC3\xA3o"},
      {{}, ""},
  };
  for (const ActivationRequest& request : sent) {
    const std::string payload = components::encode_activation_payload(request.working_directory, request.arguments);
    const auto decoded = components::decode_activation_payload(components::activation_tag, payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_directory, request.working_directory);
    EXPECT_EQ(decoded->arguments, request.arguments);
  }
  // The exact layout is the working directory first, then one NUL before each argument and none at
  // the end. A trailing NUL would decode as an extra empty argument.
  EXPECT_EQ(components::encode_activation_payload("/w", {"p", "a"}), "/w\0p\0a"s);
}

TEST(ActivationMessage, PayloadNeverExceedsWhatTheFirstInstanceReads) {
  constexpr std::size_t limit = components::max_activation_payload;
  const std::string chunk(100 * 1024, 'a');
  struct Case {
    const char* name;
    std::string working_directory;
    std::vector<std::string> arguments;
    std::string expected_working_directory;
    std::size_t arguments_kept;
  };
  // "/w", then NUL and argument pieces adding up to exactly the limit.
  const std::string exact_last(limit - 2 - 1 - 8 - 1, 'z');
  // Arguments are kept in order only while the next whole one still fits. The first that does not
  // fit ends the list, even if smaller ones follow, and no argument is cut short. A working
  // directory that alone is too long is sent empty, while the arguments after it are still kept.
  const std::vector<Case> cases = {
      {"twelve arguments of 100 KiB: the first ten fit", "/w", std::vector<std::string>(12, chunk), "/w", 10},
      {"exactly the limit is kept whole", "/w", {"/program", exact_last}, "/w", 2},
      {"one byte over: the last argument is left out", "/w", {"/program", exact_last + "z"}, "/w", 1},
      {"an argument that alone would not fit, then small ones",
       "/w",
       {"/program", std::string(limit, 'b'), "--x"},
       "/w",
       1},
      {"a working directory that alone would not fit", std::string(limit + 1, 'd'), {"/program"}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload = components::encode_activation_payload(c.working_directory, c.arguments);
    EXPECT_LE(payload.size(), limit);
    const auto decoded = components::decode_activation_payload(components::activation_tag, payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_directory, c.expected_working_directory);
    // The expected arguments are the first arguments_kept of those given.
    EXPECT_EQ(decoded->arguments,
              std::vector<std::string>(c.arguments.begin(), c.arguments.begin() + static_cast<long>(c.arguments_kept)));
  }
}

// Twelve bytes: the 64-bit tag, then the 32-bit length, each lowest byte first. 1543 is 0x0607, so
// the tag starts 07 06, and length 0x00100000 gives 00 00 10 00. The third case uses distinct
// bytes so that any swap shows.
TEST(ActivationMessage, HeaderIsTagThenLengthLittleEndian) {
  struct Case {
    components::ActivationHeader header;
    std::array<unsigned char, 12> bytes;
  };
  const std::vector<Case> cases = {
      {{1543, 3}, {0x07, 0x06, 0, 0, 0, 0, 0, 0, 0x03, 0, 0, 0}},
      {{1542, 0x00100000}, {0x06, 0x06, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00}},
      {{0x0102030405060708, 0xFFFFFFFF}, {8, 7, 6, 5, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(components::encode_activation_header(c.header), c.bytes);
    const auto decoded = components::decode_activation_header(c.bytes);
    EXPECT_EQ(decoded.tag, c.header.tag);
    EXPECT_EQ(decoded.length, c.header.length);
  }
}

// Each name is the identifier with a hyphen and a fixed three-letter suffix.
TEST(ActivationMessage, NamesFollowTheIdentifier) {
  const auto names = components::instance_names("com.brisemont.platform");
  EXPECT_EQ(names.mutex, "com.brisemont.platform-sim");
  EXPECT_EQ(names.window_class, "com.brisemont.platform-sic");
  EXPECT_EQ(names.window_title, "com.brisemont.platform-siw");
}

}  // namespace
