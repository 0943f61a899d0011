// The icon resources the executable carries in its own image: icon groups (directories
// that name their images by identifier) and the icon images. The table is generated at
// build time from icons/icon.ico, whose images become identifiers 1, 2, ... in file order.
#pragma once
#include <cstdint>
#include <span>

namespace oltrevan::manifest {

struct IconGroupResource {
  std::uint16_t id;
  std::uint16_t language;
  std::span<const unsigned char> directory;  // the icon-directory format with identifiers
};

struct IconImageResource {
  std::uint16_t id;
  std::span<const unsigned char> image;  // PNG or bitmap, as the directory describes it
};

struct IconResources {
  std::span<const IconGroupResource> groups;
  std::span<const IconImageResource> images;
};

// The application's icon group and its language (English, United States).
inline constexpr std::uint16_t application_icon_group = 32512;
inline constexpr std::uint16_t application_icon_language = 1033;

// The generated table: the application's icon group and its images.
IconResources executable_icon_resources();

}  // namespace oltrevan::manifest
