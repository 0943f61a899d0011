// Checks for, downloads, verifies and installs signed updates.
#pragma once
#include "framework/application.hpp"

namespace components {

class UpdateService final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "updater"; }
};

}  // namespace components
