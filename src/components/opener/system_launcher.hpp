// Opens addresses with the system's default handler.
#pragma once
#include <expected>
#include <optional>
#include <string>

#include "framework/application.hpp"

namespace components {

class SystemLauncher final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "opener"; }
  // Its default link-click script (link_click_script.hpp).
  std::vector<std::string> page_scripts() const override;

  // Synchronous, on the event-loop thread. `program` none means the default handler.
  std::expected<void, std::string> open_url(std::string address, std::optional<std::string> program);
};

}  // namespace components
