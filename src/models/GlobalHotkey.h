#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <optional>

#include "models/KeyCode.h"

// The program's own system-wide hotkeys. Their keys are fixed: no setting changes them, and no
// dictation binding may take them, as a hotkey's grab would take the keys first.
enum class GlobalHotkey { InstantRead, UniversalMenu, PauseResume };

// In the order the shortcuts sheet lists them.
inline constexpr std::array allGlobalHotkeys{GlobalHotkey::InstantRead, GlobalHotkey::UniversalMenu,
                                             GlobalHotkey::PauseResume};

// "Instant Read", "Universal Menu", "Pause / Resume": the names the shortcuts sheet shows.
QString displayName(GlobalHotkey hotkey);
// Super (the command key) with Shift and E, with E, with Shift and Space.
QList<KeyCode> hotkeyKeys(GlobalHotkey hotkey);
// The hotkey whose keys, as a set, are `keys`.
std::optional<GlobalHotkey> globalHotkeyWithKeys(const QSet<KeyCode>& keys);
