// Native message prompts with two labelled buttons.
#pragma once
#include "framework/application.hpp"

namespace components {

class PromptService final : public framework::Component {
 public:
  std::string_view registry_name() const override { return "dialog"; }
};

}  // namespace components
