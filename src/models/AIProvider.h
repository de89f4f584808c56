#pragma once

#include <QString>
#include <QUrl>
#include <array>
#include <optional>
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

// The provider's web chat page with `text` as its prompt, or nothing when no address can be
// formed. The text travels as one value of the query parameter "q".
std::optional<QUrl> chatURL(AIProvider provider, const QString& text);
