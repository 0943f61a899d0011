// The process component: registered under "process" so that its permission entries
// (exit, restart) have an owner; pages reach none of them, and it offers native code
// nothing of its own (the framework's application handle ends and restarts the program).
#pragma once
#include "framework/application.hpp"

namespace components {

class ProcessControl final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "process"; }
};

}  // namespace components
