// The build-time description of an application that the framework is built from.
// The program fills one (src/manifest/); the framework reads it and never changes it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/access_authority.hpp"
#include "framework/asset_provider.hpp"
#include "support/semantic_version.hpp"

namespace framework {

enum class WebEngineInstallMode { download_bootstrapper, embed_bootstrapper, offline_installer, fixed_runtime, skip };

struct ApplicationConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;

  struct AppSection {
    std::vector<nlohmann::json> windows;  // window descriptions to create at start
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    bool freeze_prototype = false;
    std::vector<std::string> capabilities;
    std::unordered_map<std::string, std::string> response_headers;
    bool tray_icon = false;
  } app;

  struct BuildSection {
    std::filesystem::path frontend_directory;
    std::optional<std::string> development_server_address;
  } build;

  struct PackagingSection {
    std::vector<std::string> icons;
    WebEngineInstallMode web_engine_install_mode = WebEngineInstallMode::download_bootstrapper;
    bool web_engine_install_silent = true;
    std::unordered_map<std::string, nlohmann::json> other_systems;  // framework defaults
  } packaging;

  // Component name -> its settings, handed to each component at set-up.
  std::unordered_map<std::string, nlohmann::json> component_settings;
  // Further maps the framework keeps; empty unless a program fills them.
  std::unordered_map<std::string, std::string> file_associations;
  std::unordered_map<std::string, std::string> deep_link_schemes;
  std::unordered_map<std::string, std::string> external_binaries;
  std::unordered_map<std::string, std::string> resources;
  std::unordered_map<std::string, std::string> environment;
};

struct WindowIconImage {
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageInformation {
  std::string name;
  support::SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct ApplicationManifest {
  ApplicationConfiguration configuration;
  std::shared_ptr<const AssetProvider> assets;
  std::optional<WindowIconImage> window_icon;
  std::optional<std::vector<std::uint8_t>> application_icon;
  PackageInformation package_information;
  AccessAuthority access_authority;
  std::optional<std::vector<std::string>> component_scripts;
};

}  // namespace framework
