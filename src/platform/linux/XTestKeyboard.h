#pragma once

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

private:
    void waitForHeldKeysToBeReleased(const X11Keymap& keymap) const;
    bool isTerminalInFront() const;

    const DesktopAccessibility& m_desktop;
    std::unique_ptr<XcbConnection> m_connection;
};
