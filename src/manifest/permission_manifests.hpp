// The permission manifests of every command group pages could call, and the access
// rules in force: none, so every command request from a page is refused.
#pragma once
#include "framework/access_authority.hpp"

namespace oltrevan::manifest {

framework::PermissionManifestTable build_permission_manifests();
framework::AccessAuthority build_access_authority();

}  // namespace oltrevan::manifest
