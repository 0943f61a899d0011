// The update component's check of its settings entry at set-up.
#pragma once
#include <expected>
#include <nlohmann/json.hpp>

#include "components/updater/available_update.hpp"

namespace components {

// Reads the "updater" entry: members matched exactly in either spelling
// (`installMode` or `install-mode`), a member given twice refused, unknown members
// skipped, every endpoint parsed as an absolute web address, `pubkey` required, and
// every endpoint on https unless the insecure-transport switch is on. The error is
// the cause alone (the JSON reader's, the address parser's, or the https message).
std::expected<UpdaterSettings, UpdateError> read_updater_settings(const nlohmann::json& entry);

}  // namespace components
