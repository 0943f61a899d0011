#include "manifest/permission_manifests.hpp"

namespace oltrevan::manifest {

framework::PermissionManifestTable build_permission_manifests() { return {}; }

framework::AccessAuthority build_access_authority() {
  framework::AccessAuthority authority;
  authority.permission_manifests = build_permission_manifests();
  return authority;
}

}  // namespace oltrevan::manifest
