// The web engine's context shared by every web view of the application: its
// persistent profile and the asset scheme.
#pragma once
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "framework/asset_provider.hpp"

namespace framework::gtk {

// The scheme the application's embedded assets are served under.
inline constexpr const char* asset_scheme = "embed";

struct ProfileDirectories {
  std::string data;   // cookies, storage
  std::string cache;  // the engine's caches
};

// Under the user's data and cache folders, in a folder named by the application
// identifier.
ProfileDirectories profile_directories(const std::string& identifier);

// A context whose profile is kept on disk in `directories` (never ephemeral), with
// persistent cookies, and whose asset scheme is answered from `assets` (every
// request is not found when there are none).
WebKitWebContext* make_web_context(const ProfileDirectories& directories, std::shared_ptr<const AssetProvider> assets);

}  // namespace framework::gtk
