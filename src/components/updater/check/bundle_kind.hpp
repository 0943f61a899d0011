// Which kind of package the running program was installed from. A packaging step of
// the build writes three characters after a fixed 24-byte prefix inside the
// executable (see tools/packaging/write_bundle_kind.cpp); the update check names the kind
// in its platform keys and endpoint variables.
#pragma once
#include <optional>
#include <string_view>

namespace components {

inline constexpr std::string_view bundle_kind_marker_prefix = "OLTREVAN-BUNDLE-KIND-ID:";
inline constexpr std::size_t bundle_kind_marker_length = 27;
// What follows the prefix until the packaging step writes the kind.
inline constexpr std::string_view bundle_kind_placeholder = "___";

// The kind name of a whole 27-byte marker ("...NSS" -> "nsis"); none for a marker of
// another length or a kind without a name.
std::optional<std::string_view> bundle_kind_from_marker(std::string_view marker);

// The kind name of the marker in the running executable.
std::optional<std::string_view> current_bundle_kind();

}  // namespace components
