/*
 * Checks the application manifest built from the asset table. It covers the identity and package
 * fields, the package version against its neighbours, the empty window and policy sections, the
 * build and packaging sections, and the updater settings. Most tests share one manifest built on
 * first use, while the last test builds two afresh to show the build gives the same result each
 * time.
 */
#include "manifest/application_manifest.hpp"

#include <gtest/gtest.h>

#include "maker_values.hpp"

namespace {

using oltrevan::manifest::build_application_manifest;

// The function-local static is built on first call and shared by every test after. The language
// makes that first initialisation thread-safe.
const framework::ApplicationManifest& manifest() {
  static const framework::ApplicationManifest built = build_application_manifest(oltrevan::manifest::asset_table());
  return built;
}

TEST(ApplicationManifest, CarriesTheIdentity) {
  const auto& configuration = manifest().configuration;
  EXPECT_EQ(configuration.product_name, "Oltrevan");
  EXPECT_EQ(configuration.version, "0.2.0");
  EXPECT_EQ(configuration.identifier, "com.brisemont.platform");

  const auto& package = manifest().package_information;
  EXPECT_EQ(package.name, "Oltrevan");
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "Oltrevan: plataforma de trade para computador");
  EXPECT_EQ(package.package_name, "oltrevan-desktop");
}

TEST(ApplicationManifest, PackageVersionSitsBetweenItsNeighbours) {
  const auto& version = manifest().package_information.version;
  EXPECT_EQ(version.to_string(), "0.2.0");
  // parse dereferences the parse result without checking, so each literal here must be a valid
  // semantic version.
  auto parse = [](const char* text) { return *support::parse_semantic_version(text); };
  // compare_versions gives a negative, zero or positive result. 0.1.9 below and 0.2.1 above
  // bracket 0.2.0.
  EXPECT_TRUE(support::compare_versions(version, parse("0.2.0")) == 0);
  EXPECT_TRUE(support::compare_versions(version, parse("0.1.9")) > 0);
  EXPECT_TRUE(support::compare_versions(version, parse("0.2.1")) < 0);
}

TEST(ApplicationManifest, DescribesNoWindowAndNoPolicy) {
  const auto& app = manifest().configuration.app;
  EXPECT_TRUE(app.windows.empty());
  EXPECT_FALSE(app.content_security_policy.has_value());
  EXPECT_FALSE(app.development_content_security_policy.has_value());
  EXPECT_FALSE(app.freeze_prototype);
  EXPECT_TRUE(app.capabilities.empty());
  EXPECT_TRUE(app.response_headers.empty());
  EXPECT_FALSE(app.tray_icon);
  EXPECT_FALSE(manifest().application_icon.has_value());
  EXPECT_FALSE(manifest().component_scripts.has_value());
}

TEST(ApplicationManifest, BuildAndPackagingSections) {
  const auto& configuration = manifest().configuration;
  EXPECT_EQ(configuration.build.frontend_directory, std::filesystem::path("../splash"));
  EXPECT_FALSE(configuration.build.development_server_address.has_value());
  const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                          "icons/icon.icns", "icons/icon.ico"};
  EXPECT_EQ(configuration.packaging.icons, icons);
  // The installed web engine is used: no private engine folder.
  EXPECT_NE(configuration.packaging.web_engine_install_mode, framework::WebEngineInstallMode::fixed_runtime);
}

TEST(ApplicationManifest, ComponentSettingsHoldOnlyTheUpdater) {
  const auto& settings = manifest().configuration.component_settings;
  ASSERT_EQ(settings.size(), 1u);
  ASSERT_TRUE(settings.contains("updater"));
  // The capitalised Updater is checked too, so a match on updater shows the key lookup is
  // case-sensitive.
  for (const char* other : {"single-instance", "window-state", "opener", "dialog", "process", "Updater"})
    EXPECT_FALSE(settings.contains(other)) << other;
  const auto& configuration = manifest().configuration;
  EXPECT_TRUE(configuration.file_associations.empty());
  EXPECT_TRUE(configuration.deep_link_schemes.empty());
  EXPECT_TRUE(configuration.external_binaries.empty());
  EXPECT_TRUE(configuration.resources.empty());
  EXPECT_TRUE(configuration.environment.empty());
}

TEST(ApplicationManifest, UpdaterSettingsAreWrittenInOrder) {
  const nlohmann::json& updater = manifest().configuration.component_settings.at("updater");
  // nlohmann::json keeps object keys sorted, so dump writes endpoints, pubkey and windows in that
  // order, with installMode nested under windows.
  const std::string expected = "{\"endpoints\":[\"" + std::string(oltrevan::maker::update_endpoint) +
                               "\"],\"pubkey\":\"" + std::string(oltrevan::maker::update_pubkey) +
                               "\",\"windows\":{\"installMode\":\"passive\"}}";
  EXPECT_EQ(updater.dump(), expected);
}

TEST(ApplicationManifest, TwoBuildsAreEqual) {
  auto a = build_application_manifest(oltrevan::manifest::asset_table());
  auto b = build_application_manifest(oltrevan::manifest::asset_table());
  EXPECT_EQ(a.configuration.component_settings, b.configuration.component_settings);
  EXPECT_EQ(a.configuration.packaging.icons, b.configuration.packaging.icons);
  EXPECT_EQ(a.package_information.version, b.package_information.version);
  // Comparing the fetched page checks that both providers decompress to the same bytes.
  EXPECT_EQ(a.assets->fetch_asset("/index.html"), b.assets->fetch_asset("/index.html"));
}

}  // namespace
