#pragma once

#include <array>
#include <utility>

#include "models/RawValue.h"

// The AI chat site that command mode hands its text to. The stored text is also the shown name.
enum class AIProvider { ChatGPT, Claude, Perplexity };

template <>
struct RawValues<AIProvider> {
    static constexpr std::array table{
        std::pair{AIProvider::ChatGPT, "ChatGPT"},
        std::pair{AIProvider::Claude, "Claude"},
        std::pair{AIProvider::Perplexity, "Perplexity"},
    };
};
