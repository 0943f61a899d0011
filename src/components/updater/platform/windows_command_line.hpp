// Splitting a parameter text into arguments the way a Windows program's C runtime
// does it, so a stand-in launcher hands an installer what Windows would.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace components {

// Spaces and tabs outside double quotes separate arguments; double quotes group and
// are removed; 2n backslashes before a double quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal quote; other backslashes are literal;
// inside a quoted stretch a doubled double quote is one literal quote.
std::vector<std::string> split_windows_parameters(std::string_view parameters);

}  // namespace components
