// The update component's settings as stored in the manifest: where updates are
// announced, the key that signs them, and how the installer runs.
#pragma once
#include <nlohmann/json.hpp>

namespace oltrevan::manifest {

// {"endpoints": [<update endpoint>], "pubkey": <update public key>,
//  "windows": {"installMode": "passive"}}; a JSON object keeps its members in
// ascending key order, which is this order.
nlohmann::json build_update_settings();

}  // namespace oltrevan::manifest
