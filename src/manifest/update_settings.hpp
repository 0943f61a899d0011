// The update component's settings as stored in the manifest: where updates are
// announced, the key that signs them, and how the installer runs.
#pragma once
#include <nlohmann/json.hpp>
#include <string_view>

namespace oltrevan::manifest {

// The User-Agent of the updater's requests (the check and the download).
inline constexpr std::string_view update_user_agent = "oltrevan-updater/1.0.0";

// {"endpoints": [<update endpoint>], "pubkey": <update public key>,
//  "windows": {"installMode": "passive"}}; a JSON object keeps its members in
// ascending key order, which is this order.
nlohmann::json build_update_settings();

}  // namespace oltrevan::manifest
