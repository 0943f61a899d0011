/*
 * Tests split_windows_parameters against the argument-splitting rules of the Microsoft C runtime.
 */
#include "components/updater/platform/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using components::split_windows_parameters;

TEST(WindowsCommandLine, SplitsLikeTheCRuntime) {
  struct Case {
    std::string_view text;
    std::vector<std::string> arguments;
  };
  // Backslashes are literal unless a quote follows: 2n before a quote give n and toggle quoting,
  // 2n+1 give n and a literal quote; a doubled quote inside quotes gives one quote, an
  // unterminated quote runs to the end, "" still yields an empty argument and UTF-8 passes intact.
  const std::vector<Case> cases{
      {"", {}},
      {"   \t ", {}},
      {"/P /UPDATE /R /ARGS", {"/P", "/UPDATE", "/R", "/ARGS"}},
      {"  a  \t b ", {"a", "b"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"(a\b)", {R"(a\b)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a b\\")", {R"(a b\)"}},
      {R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
      {R"("unterminated arg)", {"unterminated arg"}},
      {R"(trailing\)", {R"(trailing\)"}},
      {R"(/i "C:\Temp dir\x.msi" /passive)", {"/i", R"(C:\Temp dir\x.msi)", "/passive"}},
      {R"(LAUNCHAPPARGS="")", {"LAUNCHAPPARGS="}},
      {"é ü", {"é", "ü"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_windows_parameters(c.text), c.arguments) << c.text;
}

}  // namespace
