#pragma once

#include <QList>
#include <memory>

#include "platform/SyntheticKeyboard.h"

class DesktopAccessibility;
class X11Keymap;
class XcbConnection;

// Synthetic keystrokes through XTest, on the keyboard's own X connection. The shortcut goes
// to the application in front as that application expects it: Ctrl+Shift in a terminal
// emulator, Ctrl elsewhere.
class XTestKeyboard final : public SyntheticKeyboard {
public:
    // How long a shortcut waits at most for the user to let go of the keys they hold.
    static constexpr int releaseWaitLimitMs = 1000;

    explicit XTestKeyboard(const DesktopAccessibility& desktop);
    ~XTestKeyboard() override;

    void postCommandShortcut(KeyCode key) override;

    // A key with the modifiers held around it.
    struct Chord {
        QList<KeyCode> modifiers;
        KeyCode key;
    };
    // Sends the chords one after the other, once the keys the user holds are up; false when
    // there is no XTest to send them with.
    bool postChords(const QList<Chord>& chords);

private:
    void waitForHeldKeysToBeReleased(const X11Keymap& keymap) const;
    bool isTerminalInFront() const;

    const DesktopAccessibility& m_desktop;
    std::unique_ptr<XcbConnection> m_connection;
};
