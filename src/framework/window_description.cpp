/*
 * Fluent setters for a window description: each one stores its argument in the matching field,
 * replacing any earlier value, and returns the same object by reference, so calls can be chained
 * after new_window_description.
 */
#include "framework/window.hpp"

namespace framework {

// The label and content address are taken by value and moved into the constructor; the other
// settings keep their constructed values until a setter runs.
WindowDescription WindowDescription::new_window_description(std::string label, support::WebAddress content) {
  return WindowDescription(std::move(label), std::move(content));
}

WindowDescription& WindowDescription::assign_window_title(std::string title) {
  title_ = std::move(title);
  return *this;
}

WindowDescription& WindowDescription::assign_inner_size(LogicalSize size) {
  inner_size_ = size;
  return *this;
}

WindowDescription& WindowDescription::assign_min_inner_size(LogicalSize size) {
  min_inner_size_ = size;
  return *this;
}

WindowDescription& WindowDescription::assign_centred(bool centred) {
  centred_ = centred;
  return *this;
}

WindowDescription& WindowDescription::attach_navigation_guard(NavigationCallback callback) {
  on_navigation_ = std::move(callback);
  return *this;
}

WindowDescription& WindowDescription::attach_credentials_policy(CredentialsCallback callback) {
  on_credentials_ = std::move(callback);
  return *this;
}

}  // namespace framework
