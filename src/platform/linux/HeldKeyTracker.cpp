/*
 * Keeps a table of the keycodes held down and turns each press or release into at most one key
 * event, whose modifier flags are worked out from that table after it has changed.
 */
#include "platform/linux/HeldKeyTracker.h"

#include "platform/linux/X11Keymap.h"

namespace {

KeyEvent keyEvent(KeyEvent::Type type, KeyCode key, bool isRepeat, ModifierFlags flags)
{
    return KeyEvent{type, virtualKeyCode(key).value_or(0), isRepeat, flags};
}

} // namespace

void HeldKeyTracker::seedFromServer()
{
    m_held.clear();
    for (xcb_keycode_t keycode : m_keymap.keysDown()) {
        if (const std::optional<KeyCode> key = m_keymap.keyAt(keycode))
            m_held.insert(keycode, *key);
    }
}

std::optional<KeyEvent> HeldKeyTracker::keyPressed(xcb_keycode_t keycode)
{
    const std::optional<KeyCode> key = m_keymap.keyAt(keycode);
    if (!key)
        return std::nullopt;
    const bool isRepeat = m_held.contains(keycode);
    // Stored before the flags are computed, so a modifier's own press already carries its flag.
    m_held.insert(keycode, *key);
    if (!isModifier(*key))
        return keyEvent(KeyEvent::Type::KeyDown, *key, isRepeat, modifierFlags());
    if (isRepeat)
        return std::nullopt;
    return keyEvent(KeyEvent::Type::FlagsChanged, *key, false, modifierFlags());
}

std::optional<KeyEvent> HeldKeyTracker::keyReleased(xcb_keycode_t keycode)
{
    // The release takes the key stored at its press rather than asking the keymap again, so both
    // events name the same key. With two keys of one flag held, releasing one leaves the flag set.
    const std::optional<KeyCode> key = m_held.contains(keycode) ? std::optional(m_held.take(keycode)) : std::nullopt;
    if (!key)
        return std::nullopt;
    const KeyEvent::Type type = isModifier(*key) ? KeyEvent::Type::FlagsChanged : KeyEvent::Type::KeyUp;
    return keyEvent(type, *key, false, modifierFlags());
}

ModifierFlags HeldKeyTracker::modifierFlags() const
{
    ModifierFlags flags;
    for (KeyCode key : m_held) {
        for (const auto& [modifier, flag] : modifierKeyFlags) {
            if (modifier == key)
                flags |= flag;
        }
    }
    return flags;
}
