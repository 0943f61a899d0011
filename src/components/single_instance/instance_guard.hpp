// One running instance per user session: a later start hands its request to the
// first instance and ends.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "framework/application.hpp"

namespace components {

// What a later instance hands to the running one.
struct ActivationRequest {
  std::vector<std::string> arguments;  // program name first when the sender gave it
  std::string working_directory;
};

using ActivationCallback = std::function<void(const framework::ApplicationHandle&, ActivationRequest)>;

class InstanceGuard final : public framework::Component {
 public:
  explicit InstanceGuard(ActivationCallback on_activation) : on_activation_(std::move(on_activation)) {}
  std::string_view registry_name() const override { return "single-instance"; }

 private:
  ActivationCallback on_activation_;
};

}  // namespace components
