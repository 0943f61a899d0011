/*
 * Turns a Windows shell result code into a failure message by looking it up in a fixed table;
 * codes outside the table get a generic text that includes the number.
 */
#include "components/updater/platform/installer_launch.hpp"

#include <array>
#include <string_view>

namespace components {
namespace {

// Pairs a result code with its message. Codes 27 and 31 share a text, as do 28 to 30.
struct ResultText {
  int result;
  std::string_view text;
};

// The shell's result codes 2 to 11 are system error codes; these are the system's
// own messages for them.
constexpr std::array<ResultText, 13> result_texts{{
    {0, "the system is out of memory or resources"},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {8, "Not enough memory resources are available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {26, "a sharing violation occurred"},
    {27, "no application is associated with the installer"},
    {28, "the DDE transaction failed"},
    {29, "the DDE transaction failed"},
    {30, "the DDE transaction failed"},
    {31, "no application is associated with the installer"},
    {32, "the specified DLL was not found"},
}};

}  // namespace

// A linear search over the 13 entries. For example, 26 gives the sharing-violation text, while 4,
// or a negative value such as -7, falls through to "ShellExecuteW failed with code -7".
std::string launch_failure_text(int result) {
  for (const auto& entry : result_texts)
    if (entry.result == result) return std::string(entry.text);
  return "ShellExecuteW failed with code " + std::to_string(result);
}

}  // namespace components
