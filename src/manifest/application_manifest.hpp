// Builds the application manifest: configuration and identity, the embedded assets,
// the package information and the access authority, all from constants, and the
// window icon from the executable's icon resources.
#pragma once
#include "framework/application_manifest.hpp"
#include "manifest/asset_table.hpp"
#include "manifest/identity.hpp"

namespace oltrevan::manifest {

inline constexpr std::string_view frontend_directory = "../splash";
inline constexpr std::string_view packaging_icons[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

framework::ApplicationManifest build_application_manifest(const AssetTable& assets);

}  // namespace oltrevan::manifest
