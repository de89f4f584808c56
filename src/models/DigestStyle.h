#pragma once

#include <array>
#include <utility>

#include "models/RawValue.h"

// How a digest's script reads its items: short summaries, longer ones, or the items' own text.
enum class DigestStyle { Briefing, Summary, FullRead };

template <>
struct RawValues<DigestStyle> {
    static constexpr std::array table{
        std::pair{DigestStyle::Briefing, "briefing"},
        std::pair{DigestStyle::Summary, "summary"},
        std::pair{DigestStyle::FullRead, "fullRead"},
    };
};
