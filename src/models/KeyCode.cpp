/*
 * Translates keys into labels and into virtual key codes and back. One table serves both code
 * lookups, and since each key and each code occurs in it once, a key found there survives the
 * round trip. There are two sets of labels: displayName() builds on the raw value, while
 * userLabel() renames the modifiers and leaves the rest to displayName().
 */
#include "models/KeyCode.h"

#include <QStringList>

namespace {

// The virtual key codes of the ANSI layout, in case order.
constexpr std::pair<KeyCode, quint16> virtualKeyCodes[] = {
    {KeyCode::Space, 49},
    {KeyCode::Return, 36},
    {KeyCode::Tab, 48},
    {KeyCode::Escape, 53},
    {KeyCode::Delete, 51},
    {KeyCode::A, 0},
    {KeyCode::B, 11},
    {KeyCode::C, 8},
    {KeyCode::D, 2},
    {KeyCode::E, 14},
    {KeyCode::F, 3},
    {KeyCode::G, 5},
    {KeyCode::H, 4},
    {KeyCode::I, 34},
    {KeyCode::J, 38},
    {KeyCode::K, 40},
    {KeyCode::L, 37},
    {KeyCode::M, 46},
    {KeyCode::N, 45},
    {KeyCode::O, 31},
    {KeyCode::P, 35},
    {KeyCode::Q, 12},
    {KeyCode::R, 15},
    {KeyCode::S, 1},
    {KeyCode::T, 17},
    {KeyCode::U, 32},
    {KeyCode::V, 9},
    {KeyCode::W, 13},
    {KeyCode::X, 7},
    {KeyCode::Y, 16},
    {KeyCode::Z, 6},
    {KeyCode::Zero, 29},
    {KeyCode::One, 18},
    {KeyCode::Two, 19},
    {KeyCode::Three, 20},
    {KeyCode::Four, 21},
    {KeyCode::Five, 23},
    {KeyCode::Six, 22},
    {KeyCode::Seven, 26},
    {KeyCode::Eight, 28},
    {KeyCode::Nine, 25},
    {KeyCode::F1, 122},
    {KeyCode::F2, 120},
    {KeyCode::F3, 99},
    {KeyCode::F4, 118},
    {KeyCode::F5, 96},
    {KeyCode::F6, 97},
    {KeyCode::F7, 98},
    {KeyCode::F8, 100},
    {KeyCode::F9, 101},
    {KeyCode::F10, 109},
    {KeyCode::F11, 103},
    {KeyCode::F12, 111},
};

} // namespace

QString displayName(KeyCode key)
{
    if (key == KeyCode::Fn)
        return QStringLiteral("🌐 fn");
    return rawValue(key);
}

namespace {

QString joinedLabels(const QList<KeyCode>& keys, QString (*label)(KeyCode))
{
    // Keeps the order of the list: Control and Shift give "Ctrl+Shift" with userLabel. An empty
    // list gives an empty string.
    QStringList labels;
    for (KeyCode key : keys)
        labels.append(label(key));
    return labels.join(QLatin1Char('+'));
}

} // namespace

QString displayNames(const QList<KeyCode>& keys)
{
    return joinedLabels(keys, displayName);
}

QString userLabel(KeyCode key)
{
    switch (key) {
    case KeyCode::Fn:
        return QStringLiteral("Right Ctrl");
    case KeyCode::Control:
        return QStringLiteral("Ctrl");
    case KeyCode::Option:
        return QStringLiteral("Alt");
    case KeyCode::Command:
        return QStringLiteral("Super");
    case KeyCode::Shift:
        return QStringLiteral("Shift");
    default:
        return displayName(key);
    }
}

QString userLabels(const QList<KeyCode>& keys)
{
    return joinedLabels(keys, userLabel);
}

bool isModifier(KeyCode key)
{
    // Relies on the enum's declaration order: Shift and whatever is declared before it count as
    // modifiers, so a key inserted ahead of Shift would become one.
    return key <= KeyCode::Shift;
}

std::optional<quint16> virtualKeyCode(KeyCode key)
{
    for (const auto& [candidate, code] : virtualKeyCodes) {
        if (candidate == key)
            return code;
    }
    // Modifiers such as Shift have no row and end here. Callers must test for presence, not for
    // zero, because 0 is the code of A.
    return std::nullopt;
}

std::optional<KeyCode> keyCodeForVirtualKeyCode(quint16 code)
{
    for (const auto& [key, candidate] : virtualKeyCodes) {
        if (candidate == code)
            return key;
    }
    return std::nullopt;
}

Qt::Key keyEquivalent(quint16 code)
{
    // Takes the raw code because the arrow keys, 123 to 126, have no row in the table.
    switch (code) {
    case 36:
        return Qt::Key_Return;
    case 53:
        return Qt::Key_Escape;
    case 123:
        return Qt::Key_Left;
    case 124:
        return Qt::Key_Right;
    case 125:
        return Qt::Key_Down;
    case 126:
        return Qt::Key_Up;
    default:
        // Any other code becomes Space, not just Space's own 49; the code of A does too.
        return Qt::Key_Space;
    }
}
