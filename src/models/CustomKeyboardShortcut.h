#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

#include "models/KeyCode.h"
#include "models/ShortcutAction.h"

// One dictation shortcut: up to three keys, in the order they were recorded, and what they do.
struct CustomKeyboardShortcut {
    QUuid id;
    QList<KeyCode> keys;
    ShortcutAction action = ShortcutAction::HandsFree;

    bool operator==(const CustomKeyboardShortcut&) const = default;

    // The keys as a set: the order plays no part when key presses are matched.
    QSet<KeyCode> keySet() const { return QSet<KeyCode>(keys.begin(), keys.end()); }

    // "id" (a UUID in its 36-character form), "keys" (stored key texts) and "action" are all
    // required; a key or action text that names no case makes the record unreadable.
    static std::optional<CustomKeyboardShortcut> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};
