/*
 * Assembles the framework's application manifest: configuration and package information from the
 * identity constants, assets from the given table, the window icon from the executable's resources
 * and the access authority from the permission tables.
 */
#include "manifest/application_manifest.hpp"

#include "framework/failure_report.hpp"
#include "manifest/permission_manifests.hpp"
#include "manifest/update_settings.hpp"
#include "manifest/window_icon.hpp"

namespace oltrevan::manifest {
namespace {

framework::ApplicationConfiguration build_configuration() {
  framework::ApplicationConfiguration configuration;
  configuration.product_name = std::string(display_name);
  configuration.version = std::string(version_text);
  configuration.identifier = std::string(application_identifier);
  configuration.build.frontend_directory = std::filesystem::path(frontend_directory);
  configuration.packaging.icons.assign(std::begin(packaging_icons), std::end(packaging_icons));
  configuration.packaging.web_engine_install_mode = framework::WebEngineInstallMode::download_bootstrapper;
  configuration.packaging.web_engine_install_silent = true;
  // The updater settings are stored under the component name "updater", the same key its
  // permission manifest uses.
  configuration.component_settings.emplace("updater", build_update_settings());
  return configuration;
}

framework::PackageInformation build_package_information() {
  framework::PackageInformation info;
  info.name = std::string(display_name);
  auto version = support::parse_semantic_version(std::string(version_text));
  // version_text must parse as a semantic version; a failure goes to abort_with_message with the
  // parser's error text before *version is dereferenced.
  if (!version) framework::abort_with_message("invalid package version", version.error().display_text());
  info.version = std::move(*version);
  info.description = std::string(description);
  info.package_name = std::string(package_name);
  return info;
}

}  // namespace

framework::ApplicationManifest build_application_manifest(const AssetTable& assets) {
  framework::ApplicationManifest manifest;
  manifest.configuration = build_configuration();
  manifest.assets = make_asset_provider(assets);
  manifest.window_icon = load_application_window_icon();
  // No application icon and no component scripts are set; the window icon may also be nullopt,
  // when loading it fails.
  manifest.application_icon = std::nullopt;
  manifest.package_information = build_package_information();
  manifest.access_authority = build_access_authority();
  manifest.component_scripts = std::nullopt;
  return manifest;
}

}  // namespace oltrevan::manifest
