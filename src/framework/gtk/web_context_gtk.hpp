// The web engine's context shared by every web view of the application: its
// persistent profile and the asset scheme.
#pragma once
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

#include "framework/asset_provider.hpp"
#include "framework/error.hpp"
#include "framework/navigation/decision_channel_gtk.hpp"

namespace framework::gtk {

struct ProfileDirectories {
  std::string data;   // cookies, storage
  std::string cache;  // the engine's caches
};

// Under the user's data and cache folders, in a folder named by the application
// identifier.
ProfileDirectories profile_directories(const std::string& identifier);

struct WebEngine {
  WebKitWebContext* context = nullptr;
  // Decides the top-level navigations of the context's web views before they are sent.
  std::unique_ptr<DecisionChannel> decisions;
};

// A context whose profile is kept on disk in `directories` (never ephemeral), with
// persistent cookies, whose asset scheme is answered from `assets` (every request is
// not found when there are none), and whose web processes ask `decisions` before
// the top frame's document requests. Fails when the navigation decisions cannot be
// set up: the engine is not used without them.
std::expected<WebEngine, FrameworkError> make_web_context(const ProfileDirectories& directories,
                                                          std::shared_ptr<const AssetProvider> assets);

}  // namespace framework::gtk
