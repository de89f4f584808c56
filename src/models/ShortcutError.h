#pragma once

#include <QString>
#include <optional>

#include "models/GlobalHotkey.h"
#include "models/ShortcutAction.h"

// Why a dictation shortcut could not be added or changed; message() is what the editor shows.
struct ShortcutError {
    enum class Kind { AlreadyInUse, Empty, TooManyKeys };

    Kind kind;
    // The action of the binding that already holds the keys (AlreadyInUse only).
    std::optional<ShortcutAction> action;
    // Or the global hotkey whose keys they are (AlreadyInUse only).
    std::optional<GlobalHotkey> hotkey = std::nullopt;

    static ShortcutError alreadyInUse(ShortcutAction action) { return {Kind::AlreadyInUse, action}; }
    static ShortcutError alreadyInUse(GlobalHotkey hotkey) { return {Kind::AlreadyInUse, std::nullopt, hotkey}; }
    static ShortcutError empty() { return {Kind::Empty, std::nullopt}; }
    static ShortcutError tooManyKeys() { return {Kind::TooManyKeys, std::nullopt}; }

    bool operator==(const ShortcutError&) const = default;
    QString message() const;
};
