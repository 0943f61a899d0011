// Restart of the application.
#pragma once
#include "framework/application.hpp"

namespace components {

class ProcessControl final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "process"; }

  // Ends the application and starts the same executable again with the arguments it
  // was started with.
  [[noreturn]] static void restart_application(const framework::ApplicationHandle& app);
};

}  // namespace components
