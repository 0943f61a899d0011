/*
 * Fills the updater component's settings from the maker values: the update endpoint as the single
 * array element, the public key, and a passive Windows install mode.
 */
#include "manifest/update_settings.hpp"

#include <string>

#include "maker_values.hpp"

namespace oltrevan::manifest {

nlohmann::json build_update_settings() {
  nlohmann::json windows = nlohmann::json::object();
  windows["installMode"] = "passive";
  nlohmann::json settings = nlohmann::json::object();
  settings["endpoints"] = nlohmann::json::array({std::string(maker::update_endpoint)});
  settings["pubkey"] = std::string(maker::update_pubkey);
  settings["windows"] = std::move(windows);
  return settings;
}

}  // namespace oltrevan::manifest
