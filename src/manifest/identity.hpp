// Who the application is: the identity values fixed at build time.
#pragma once
#include <string_view>

namespace oltrevan::manifest {

inline constexpr std::string_view display_name = "Oltrevan";
inline constexpr std::string_view version_text = "0.2.0";
inline constexpr std::string_view application_identifier = "com.brisemont.platform";
inline constexpr std::string_view description = "Oltrevan: plataforma de trade para computador";
inline constexpr std::string_view package_name = "oltrevan-desktop";

}  // namespace oltrevan::manifest
