/*
 * Words a shortcut error for display.
 */
#include "models/ShortcutError.h"

QString ShortcutError::message() const
{
    switch (kind) {
    case Kind::AlreadyInUse:
        // The hotkey wins when set; otherwise action must be set, because value() throws on an
        // empty optional.
        return QStringLiteral("This shortcut is already used for ") +
               (hotkey ? displayName(*hotkey) : displayName(action.value()));
    case Kind::Empty:
        return QStringLiteral("Shortcut cannot be empty");
    case Kind::TooManyKeys:
        return QStringLiteral("Maximum 3 keys allowed");
    }
    return {};
}
