/*
 * Hands each open_url request to the opener the launcher was built with. The default constructor
 * installs a function that calls the platform with the named program, or with the default handler
 * when no program is given, and turns the platform's failure into its display text.
 */
#include "components/opener/system_launcher.hpp"

#include <utility>

#include "framework/address_opener.hpp"

namespace components {

namespace {

std::expected<void, support::TextError> open_through_platform(const std::string& address,
                                                              const std::optional<std::string>& program) {
  // A named program is used even when the address also has a default handler.
  auto opened =
      program ? framework::open_with_program(address, *program) : framework::open_with_default_handler(address);
  if (!opened) return std::unexpected(opened.error().display_text());
  return {};
}

}  // namespace

SystemLauncher::SystemLauncher() : opener_(open_through_platform) {}

SystemLauncher::SystemLauncher(AddressOpener opener) : opener_(std::move(opener)) {}

std::expected<void, support::TextError> SystemLauncher::open_url(std::string address,
                                                                 std::optional<std::string> program) {
  return opener_(address, program);
}

}  // namespace components
