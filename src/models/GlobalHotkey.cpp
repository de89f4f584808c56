/*
 * Gives each fixed hotkey its name and keys, and finds a hotkey from a set of pressed keys by
 * comparing it with those same key lists.
 */
#include "models/GlobalHotkey.h"

QString displayName(GlobalHotkey hotkey)
{
    switch (hotkey) {
    case GlobalHotkey::InstantRead:
        return QStringLiteral("Instant Read");
    case GlobalHotkey::UniversalMenu:
        return QStringLiteral("Universal Menu");
    case GlobalHotkey::PauseResume:
        return QStringLiteral("Pause / Resume");
    }
    return {};
}

QList<KeyCode> hotkeyKeys(GlobalHotkey hotkey)
{
    switch (hotkey) {
    case GlobalHotkey::InstantRead:
        return {KeyCode::Command, KeyCode::Shift, KeyCode::E};
    case GlobalHotkey::UniversalMenu:
        return {KeyCode::Command, KeyCode::E};
    case GlobalHotkey::PauseResume:
        return {KeyCode::Command, KeyCode::Shift, KeyCode::Space};
    }
    return {};
}

std::optional<GlobalHotkey> globalHotkeyWithKeys(const QSet<KeyCode>& keys)
{
    for (GlobalHotkey hotkey : allGlobalHotkeys) {
        const QList<KeyCode> own = hotkeyKeys(hotkey);
        // The sets must be equal, not merely overlap: Command, Shift and E finds InstantRead,
        // although UniversalMenu's Command and E are both among them.
        if (QSet<KeyCode>(own.begin(), own.end()) == keys)
            return hotkey;
    }
    return std::nullopt;
}
