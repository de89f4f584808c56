#include "platform/linux/XTestKeyboard.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <cstdlib>
#include <xcb/xtest.h>

#include "platform/DesktopAccessibility.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "platform/linux/X11Keymap.h"
#include "platform/linux/XcbConnection.h"

namespace {

constexpr int releasePollMs = 10;

void fakeKey(xcb_connection_t* connection, uint8_t type, std::optional<xcb_keycode_t> keycode)
{
    if (keycode)
        xcb_test_fake_input(connection, type, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

std::optional<xcb_keycode_t> keycodeOf(const X11Keymap& keymap, const std::variant<KeyCode, xcb_keysym_t>& key)
{
    if (const KeyCode* shortcutKey = std::get_if<KeyCode>(&key))
        return keymap.keycodeFor(*shortcutKey);
    return keymap.keycodeForKeysym(std::get<xcb_keysym_t>(key));
}

} // namespace

XTestKeyboard::XTestKeyboard(const DesktopAccessibility& desktop)
    : m_desktop(desktop), m_primaryLoan(m_clipboard, m_primary)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_connection = std::make_unique<XcbConnection>();
}

XTestKeyboard::~XTestKeyboard() = default;

bool XTestKeyboard::postCommandShortcut(KeyCode key)
{
    const TerminalEmulators::ClipboardKeys keys = clipboardKeysInFront();
    switch (key) {
    case KeyCode::C:
        // A copy asks only to read: rather than reach the application with the user's keys
        // added, or come back through the grab of the hotkey still held, it is not sent.
        return keys.copy && waitForHeldKeysToBeReleased(QDeadlineTimer(releaseWaitLimitMs)) &&
               postChords({*keys.copy});
    case KeyCode::V:
        return paste(keys);
    default:
        return postChords({{{KeyCode::Control}, key}});
    }
}

bool XTestKeyboard::paste(const TerminalEmulators::ClipboardKeys& keys)
{
    if (!keys.pastesPrimary)
        return postChords({keys.paste});
    m_primaryLoan.lend();
    const bool sent = postChords({keys.paste});
    if (!sent)
        m_primaryLoan.giveBack();
    return sent;
}

bool XTestKeyboard::postChords(const QList<Chord>& chords)
{
    if (!m_connection || !m_connection->hasExtension(xcb_test_id))
        return false;
    xcb_connection_t* connection = m_connection->get();
    // Events this connection never asked for (keyboard mapping changes) are dropped here; the
    // mapping is read afresh for each shortcut.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    const X11Keymap keymap(connection);

    waitForHeldKeysToBeReleased(keymap, QDeadlineTimer(releaseWaitLimitMs));
    // A grab of ours would take the keys meant for the application in front.
    const X11KeyboardGrab::Suspension suspension;
    for (const Chord& chord : chords) {
        for (const KeyCode modifier : chord.modifiers)
            fakeKey(connection, XCB_KEY_PRESS, keymap.keycodeFor(modifier));
        fakeKey(connection, XCB_KEY_PRESS, keycodeOf(keymap, chord.key));
        fakeKey(connection, XCB_KEY_RELEASE, keycodeOf(keymap, chord.key));
        for (auto modifier = chord.modifiers.crbegin(); modifier != chord.modifiers.crend(); ++modifier)
            fakeKey(connection, XCB_KEY_RELEASE, keymap.keycodeFor(*modifier));
    }
    m_connection->sync();
    return true;
}

// The keys down when a shortcut is asked for are the user's, most often those of the hotkey or
// dictation shortcut that led here. Sent while they are held, the shortcut would go to the
// hotkey's own grab (a passive grab is active until its key is up) or reach the application
// with the user's modifiers added; and the user's keys cannot be let go for them, as the server
// ignores a synthetic release of a key that a physical keyboard holds. So the shortcut waits
// until those keys are up, for a limited time; keys pressed meanwhile do not count.
bool XTestKeyboard::waitForHeldKeysToBeReleased(const X11Keymap& keymap, QDeadlineTimer deadline) const
{
    QList<xcb_keycode_t> held = keymap.keysDown();
    while (!held.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(releasePollMs);
        const QList<xcb_keycode_t> down = keymap.keysDown();
        held.removeIf([&down](xcb_keycode_t keycode) { return !down.contains(keycode); });
    }
    return held.isEmpty();
}

bool XTestKeyboard::waitForHeldKeysToBeReleased(QDeadlineTimer deadline) const
{
    if (!m_connection || !m_connection->isValid())
        return true;
    return waitForHeldKeysToBeReleased(X11Keymap(m_connection->get()), deadline);
}

TerminalEmulators::ClipboardKeys XTestKeyboard::clipboardKeysInFront() const
{
    const std::optional<FocusedApplication> application = m_desktop.focusedApplication();
    return TerminalEmulators::clipboardKeysFor(application ? application->name : QString());
}
