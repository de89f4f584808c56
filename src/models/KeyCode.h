#pragma once

#include <QList>
#include <QtCore/qnamespace.h>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <utility>

#include "models/RawValue.h"

// One key of a dictation shortcut. The stored text is also the key's identity. The first five
// are modifiers: they are never seen as key presses, only as held modifier keys. The case
// order is the order in which recorded keys are listed (modifiers first).
enum class KeyCode {
    Fn, Control, Option, Command, Shift,
    Space, Return, Tab, Escape, Delete,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Zero, One, Two, Three, Four, Five, Six, Seven, Eight, Nine,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

template <>
struct RawValues<KeyCode> {
    static constexpr std::array table{
        std::pair{KeyCode::Fn, "fn"},
        std::pair{KeyCode::Control, "⌃ Ctrl"},
        std::pair{KeyCode::Option, "⌥ Opt"},
        std::pair{KeyCode::Command, "⌘ Cmd"},
        std::pair{KeyCode::Shift, "⇧ Shift"},
        std::pair{KeyCode::Space, "Space"},
        std::pair{KeyCode::Return, "Return"},
        std::pair{KeyCode::Tab, "Tab"},
        std::pair{KeyCode::Escape, "Esc"},
        std::pair{KeyCode::Delete, "Delete"},
        std::pair{KeyCode::A, "A"},
        std::pair{KeyCode::B, "B"},
        std::pair{KeyCode::C, "C"},
        std::pair{KeyCode::D, "D"},
        std::pair{KeyCode::E, "E"},
        std::pair{KeyCode::F, "F"},
        std::pair{KeyCode::G, "G"},
        std::pair{KeyCode::H, "H"},
        std::pair{KeyCode::I, "I"},
        std::pair{KeyCode::J, "J"},
        std::pair{KeyCode::K, "K"},
        std::pair{KeyCode::L, "L"},
        std::pair{KeyCode::M, "M"},
        std::pair{KeyCode::N, "N"},
        std::pair{KeyCode::O, "O"},
        std::pair{KeyCode::P, "P"},
        std::pair{KeyCode::Q, "Q"},
        std::pair{KeyCode::R, "R"},
        std::pair{KeyCode::S, "S"},
        std::pair{KeyCode::T, "T"},
        std::pair{KeyCode::U, "U"},
        std::pair{KeyCode::V, "V"},
        std::pair{KeyCode::W, "W"},
        std::pair{KeyCode::X, "X"},
        std::pair{KeyCode::Y, "Y"},
        std::pair{KeyCode::Z, "Z"},
        std::pair{KeyCode::Zero, "0"},
        std::pair{KeyCode::One, "1"},
        std::pair{KeyCode::Two, "2"},
        std::pair{KeyCode::Three, "3"},
        std::pair{KeyCode::Four, "4"},
        std::pair{KeyCode::Five, "5"},
        std::pair{KeyCode::Six, "6"},
        std::pair{KeyCode::Seven, "7"},
        std::pair{KeyCode::Eight, "8"},
        std::pair{KeyCode::Nine, "9"},
        std::pair{KeyCode::F1, "F1"},
        std::pair{KeyCode::F2, "F2"},
        std::pair{KeyCode::F3, "F3"},
        std::pair{KeyCode::F4, "F4"},
        std::pair{KeyCode::F5, "F5"},
        std::pair{KeyCode::F6, "F6"},
        std::pair{KeyCode::F7, "F7"},
        std::pair{KeyCode::F8, "F8"},
        std::pair{KeyCode::F9, "F9"},
        std::pair{KeyCode::F10, "F10"},
        std::pair{KeyCode::F11, "F11"},
        std::pair{KeyCode::F12, "F12"},
    };
};

inline size_t qHash(KeyCode key, size_t seed = 0) noexcept
{
    return qHash(int(key), seed);
}

// The label shown for the key: its stored text, except "🌐 fn" for fn.
QString displayName(KeyCode key);
// The keys' labels joined by "+", as log lines show a binding.
QString displayNames(const QList<KeyCode>& keys);
// What a Linux user sees for the key on screen: "Right Ctrl", "Ctrl", "Alt", "Super" and
// "Shift" for the five modifiers, else its displayName. Log lines keep displayName.
QString userLabel(KeyCode key);
// The keys' user labels joined by "+" ("Right Ctrl+Shift"): bare words would run together.
QString userLabels(const QList<KeyCode>& keys);
bool isModifier(KeyCode key);
// The key's virtual key code on the ANSI layout; nothing for the five modifiers.
std::optional<quint16> virtualKeyCode(KeyCode key);
// The first key, in case order, with that virtual key code; never a modifier.
std::optional<KeyCode> keyCodeForVirtualKeyCode(quint16 code);
// The key a view listens to for a virtual key code: Return, Escape and the four arrows by
// their codes, the space bar for any other code.
Qt::Key keyEquivalent(quint16 code);
