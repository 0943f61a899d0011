// Exit and restart of the application.
#pragma once
#include "framework/application.hpp"

namespace components {

class ProcessControl final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "process"; }
};

}  // namespace components
