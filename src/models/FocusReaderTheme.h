#pragma once

#include <array>
#include <utility>

#include "models/RawValue.h"

// The focus reader's colour theme.
enum class FocusReaderTheme { Light, Sepia, Dark };

template <>
struct RawValues<FocusReaderTheme> {
    static constexpr std::array table{
        std::pair{FocusReaderTheme::Light, "light"},
        std::pair{FocusReaderTheme::Sepia, "sepia"},
        std::pair{FocusReaderTheme::Dark, "dark"},
    };
};
