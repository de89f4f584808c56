#pragma once

#include "models/KeyCode.h"

// Keystrokes sent to the application in front as if typed.
class SyntheticKeyboard {
public:
    virtual ~SyntheticKeyboard() = default;
    // The desktop's command shortcut with `key` (Ctrl+C, Ctrl+V on Linux; Ctrl+Shift+C and
    // Ctrl+Shift+V in a terminal emulator). It is sent once the keys the user holds are up
    // (waiting a limited time), so the application sees exactly that shortcut; the user's
    // own keys are never pressed or released for it.
    virtual void postCommandShortcut(KeyCode key) = 0;
};
