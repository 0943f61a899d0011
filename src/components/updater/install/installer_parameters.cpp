/*
 * Builds the command-line parameter text for NSIS and MSI installers from one set of inputs. Mode
 * switches, fixed switches, configured arguments and relaunch arguments go in a fixed order,
 * joined with single spaces. Relaunch arguments pass through the quoting rule of the installer
 * they are for.
 */
#include "components/updater/install/installer_parameters.hpp"

#include <vector>

#include "support/text_replace.hpp"

namespace components {
namespace {

std::string join_with_spaces(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) {
    // The address test finds the first element, so no space leads the text; an empty list gives an
    // empty text.
    if (&item != &items.front()) text += ' ';
    text += item;
  }
  return text;
}

void append(std::vector<std::string>& items, std::span<const std::string> more) {
  items.insert(items.end(), more.begin(), more.end());
}

std::string_view nsis_mode_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      // Basic UI has no NSIS switch, and nsis_parameters leaves the empty item out.
      return {};
    case InstallMode::quiet:
      return "/S";
    case InstallMode::passive:
      return "/P";
  }
  return {};
}

std::string_view msi_mode_switch(InstallMode mode) {
  switch (mode) {
    case InstallMode::basic_ui:
      return "/qb+";
    case InstallMode::quiet:
      return "/quiet";
    case InstallMode::passive:
      return "/passive";
  }
  return {};
}

}  // namespace

std::string encode_nsis_argument(std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string encoded = quoted ? "\"" : "";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled and one more escapes the quote itself: a\"b becomes
      // a\\\"b.
      encoded.append(2 * backslashes + 1, '\\');
    } else {
      encoded.append(backslashes, '\\');
    }
    encoded += c;
    backslashes = 0;
  }
  if (quoted) {
    encoded.append(2 * backslashes, '\\');
    encoded += '"';
  } else {
    encoded.append(backslashes, '\\');
  }
  return encoded;
}

std::string encode_msi_argument(std::string_view argument) {
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  const std::string escaped = support::replace_all(argument, "\"", "\"\"\"\"");
  const auto equals = escaped.find('=');
  // Only a "-name=value" argument is quoted around its value alone: -name=a b becomes -name=""a
  // b"".
  if (escaped.starts_with('-') && equals != std::string::npos)
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  return "\"\"" + escaped + "\"\"";
}

std::string nsis_parameters(const InstallerParameterInputs& inputs) {
  std::vector<std::string> items;
  if (const auto mode = nsis_mode_switch(inputs.install_mode); !mode.empty()) items.emplace_back(mode);
  items.emplace_back("/UPDATE");
  if (inputs.relaunch) {
    if (inputs.install_mode != InstallMode::basic_ui) items.emplace_back("/R");
    items.emplace_back("/ARGS");
    for (const auto& argument : inputs.relaunch_arguments) items.push_back(encode_nsis_argument(argument));
  }
  append(items, inputs.installer_arguments);
  return join_with_spaces(items);
}

std::string msi_parameters(std::string_view package_path, const InstallerParameterInputs& inputs) {
  // The package path is wrapped in plain quotes as given, with nothing inside it escaped.
  std::vector<std::string> items{"/i", "\"" + std::string(package_path) + "\"",
                                 std::string(msi_mode_switch(inputs.install_mode)), "/promptrestart"};
  append(items, inputs.installer_arguments);
  if (inputs.relaunch) {
    items.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> encoded;
    for (const auto& argument : inputs.relaunch_arguments) encoded.push_back(encode_msi_argument(argument));
    // The arguments, each already quoted with doubled quotes, share this one pair of plain quotes
    // as the property's value.
    items.push_back("LAUNCHAPPARGS=\"" + join_with_spaces(encoded) + "\"");
  }
  return join_with_spaces(items);
}

std::string msiexec_file(std::optional<std::string_view> system_root) {
  if (!system_root) return "msiexec.exe";
  return std::string(*system_root) + "\\System32\\msiexec.exe";
}

}  // namespace components
