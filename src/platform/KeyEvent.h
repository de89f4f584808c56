#pragma once

#include <QFlags>
#include <QtGlobal>
#include <array>
#include <utility>

#include "models/KeyCode.h"

// The modifier keys a key event reports as held.
enum class ModifierFlag { Control = 0x1, Option = 0x2, Command = 0x4, Shift = 0x8, Function = 0x10 };
Q_DECLARE_FLAGS(ModifierFlags, ModifierFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierFlags)

// Each modifier key with its flag, fn first.
inline constexpr std::array<std::pair<KeyCode, ModifierFlag>, 5> modifierKeyFlags{{
    {KeyCode::Fn, ModifierFlag::Function},
    {KeyCode::Control, ModifierFlag::Control},
    {KeyCode::Option, ModifierFlag::Option},
    {KeyCode::Command, ModifierFlag::Command},
    {KeyCode::Shift, ModifierFlag::Shift},
}};

// One keyboard event as a key monitor delivers it. A modifier key is never pressed or released
// as a key: its press and release are a change of the modifier flags.
struct KeyEvent {
    enum class Type { KeyDown, KeyUp, FlagsChanged };

    Type type = Type::FlagsChanged;
    // The key's virtual key code (KeyDown, KeyUp).
    quint16 virtualKeyCode = 0;
    // A key-down of a key that was already down (auto-repeat).
    bool isRepeat = false;
    // The modifiers held once the event has happened.
    ModifierFlags modifierFlags;
    // When the X server saw the key, in its milliseconds; 0 where no server time is known.
    quint32 serverTime = 0;
};
