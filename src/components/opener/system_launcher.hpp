// Opens addresses outside the application: with the system's default handler for the
// address (the user's browser, mail program...) or with a named program.
#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "framework/application.hpp"
#include "support/text_error.hpp"

namespace components {

// What actually reaches the system: open `address` with `program`, or with the
// system's default handler for it when none is given. Success once the system has
// accepted the request; otherwise a text saying why it did not.
using AddressOpener = std::function<std::expected<void, support::TextError>(const std::string& address,
                                                                            const std::optional<std::string>& program)>;

class SystemLauncher final : public framework::Component {
 public:
  // Opens through the platform.
  SystemLauncher();
  // Opens through `opener` instead; what tests use to watch the hand-over.
  explicit SystemLauncher(AddressOpener opener);

  std::string_view registry_name() const override { return "opener"; }
  // Its default link-click script (link_click_script.hpp).
  std::vector<std::string> page_scripts() const override;

  // Synchronous, on the event-loop thread: returns once the system has accepted or
  // refused the request. `program` none means the system's default handler.
  std::expected<void, support::TextError> open_url(std::string address, std::optional<std::string> program);

 private:
  AddressOpener opener_;
};

}  // namespace components
