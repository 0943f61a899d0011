#include "components/updater/check/bundle_kind.hpp"

#include <array>
#include <cstring>

namespace components {
namespace {

struct KindCode {
  std::string_view code;
  std::optional<std::string_view> name;
};

constexpr KindCode kind_codes[] = {
    {"DEB", "deb"}, {"RPM", "rpm"}, {"APP", "appimage"}, {"PAC", std::nullopt}, {"MSI", "msi"}, {"NSS", "nsis"},
};

}  // namespace

// The marker itself: the prefix and three placeholder characters that the packaging
// step overwrites in the built executable. Volatile, so every read goes to the bytes
// the executable was loaded with rather than to this initial value.
extern "C" [[gnu::used]] const volatile char oltrevan_bundle_kind_marker[bundle_kind_marker_length + 1] =
    "OLTREVAN-BUNDLE-KIND-ID:___";

std::optional<std::string_view> bundle_kind_from_marker(std::string_view marker) {
  if (marker.size() != bundle_kind_marker_length) return std::nullopt;
  std::string_view code = marker.substr(bundle_kind_marker_prefix.size());
  for (const auto& kind : kind_codes)
    if (kind.code == code) return kind.name;
  return std::nullopt;
}

std::optional<std::string_view> current_bundle_kind() {
  std::array<char, bundle_kind_marker_length + 1> copy{};
  for (std::size_t i = 0; i < bundle_kind_marker_length; ++i) copy[i] = oltrevan_bundle_kind_marker[i];
  return bundle_kind_from_marker(std::string_view(copy.data(), strnlen(copy.data(), bundle_kind_marker_length)));
}

}  // namespace components
