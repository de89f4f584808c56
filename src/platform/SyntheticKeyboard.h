#pragma once

#include "models/KeyCode.h"

// Keystrokes sent to the application in front as if typed.
class SyntheticKeyboard {
public:
    virtual ~SyntheticKeyboard() = default;
    // The desktop's command shortcut with `key`: C copies and V pastes, each as the application
    // in front takes it (Ctrl+C and Ctrl+V; Ctrl+Shift+C and Ctrl+Shift+V in most terminal
    // emulators; Shift+Insert in the xterm family, which has no copy key). It is sent once the
    // keys the user holds are up (waiting a limited time), so the application sees exactly that
    // shortcut; the user's own keys are never pressed or released for it, and a copy is not sent
    // while they are still down after that time. False when nothing was sent: no way to send
    // keys, no such shortcut in that application, or a copy while the user's keys are down.
    virtual bool postCommandShortcut(KeyCode key) = 0;
};
