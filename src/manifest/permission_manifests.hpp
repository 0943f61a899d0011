// The permission manifests of every command group pages could call, and the access
// rules in force: none, so every command request from a page is refused.
#pragma once
#include "framework/access_authority.hpp"

namespace oltrevan::manifest {

// The 15 manifests, built from the constant tables (permission_tables.hpp): for each
// command c an "allow-" and a "deny-" entry named after c with "_" written "-", plus
// the entries the tables list as exceptions, and a "default" set.
framework::PermissionManifestTable build_permission_manifests();

// The manifests with empty access rules and empty caches.
framework::AccessAuthority build_access_authority();

}  // namespace oltrevan::manifest
