// The main window: the one window the shell opens, and the label it is found by.
#pragma once
#include <string_view>

#include "framework/window.hpp"

namespace oltrevan {

inline constexpr std::string_view main_window_label = "main";
inline constexpr framework::LogicalSize main_window_size{1440.0, 900.0};
inline constexpr framework::LogicalSize main_window_min_size{1024.0, 640.0};

}  // namespace oltrevan
