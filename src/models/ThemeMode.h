#pragma once

#include <array>
#include <utility>

#include "models/RawValue.h"

// The windows' colour scheme: follow the desktop, or force dark or light.
enum class ThemeMode { System, Dark, Light };

template <>
struct RawValues<ThemeMode> {
    static constexpr std::array table{
        std::pair{ThemeMode::System, "system"},
        std::pair{ThemeMode::Dark, "dark"},
        std::pair{ThemeMode::Light, "light"},
    };
};
