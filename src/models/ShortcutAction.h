/*
 * Gives each shortcut action a stored text and a separate display name.
 */
#pragma once

#include <QString>
#include <array>
#include <utility>

#include "models/RawValue.h"

// What a dictation shortcut does.
enum class ShortcutAction { PushToTalk, HandsFree, CommandMode, PasteLastTranscript };

template <>
struct RawValues<ShortcutAction> {
    // These texts are not the labels: PasteLastTranscript is stored as "paste_transcript". After a
    // change here, fromRawValue() no longer recognises the old text.
    static constexpr std::array table{
        std::pair{ShortcutAction::PushToTalk, "push_to_talk"},
        std::pair{ShortcutAction::HandsFree, "hands_free"},
        std::pair{ShortcutAction::CommandMode, "command_mode"},
        std::pair{ShortcutAction::PasteLastTranscript, "paste_transcript"},
    };
};

// The name the settings, the error texts and the log lines show.
inline QString displayName(ShortcutAction action)
{
    switch (action) {
    case ShortcutAction::PushToTalk:
        return QStringLiteral("Push to talk");
    case ShortcutAction::HandsFree:
        return QStringLiteral("Hands-free mode");
    case ShortcutAction::CommandMode:
        return QStringLiteral("Command Mode");
    case ShortcutAction::PasteLastTranscript:
        return QStringLiteral("Paste last transcript");
    }
    // Reached only by a value outside the four cases. Without a default branch, compilers can warn
    // about an unhandled new case.
    return {};
}
