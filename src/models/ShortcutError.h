#pragma once

#include <QString>
#include <optional>

#include "models/ShortcutAction.h"

// Why a dictation shortcut could not be added or changed; message() is what the editor shows.
struct ShortcutError {
    enum class Kind { AlreadyInUse, Empty, TooManyKeys };

    Kind kind;
    // The action of the binding that already holds the keys (AlreadyInUse only).
    std::optional<ShortcutAction> action;

    static ShortcutError alreadyInUse(ShortcutAction action) { return {Kind::AlreadyInUse, action}; }
    static ShortcutError empty() { return {Kind::Empty, std::nullopt}; }
    static ShortcutError tooManyKeys() { return {Kind::TooManyKeys, std::nullopt}; }

    bool operator==(const ShortcutError&) const = default;
    QString message() const;
};
