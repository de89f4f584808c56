#pragma once

#include <QString>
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

// The name a theme is shown by ("Light", "Sepia", "Dark").
inline QString displayName(FocusReaderTheme theme)
{
    switch (theme) {
    case FocusReaderTheme::Light:
        return QStringLiteral("Light");
    case FocusReaderTheme::Sepia:
        return QStringLiteral("Sepia");
    case FocusReaderTheme::Dark:
        return QStringLiteral("Dark");
    }
    return {};
}
