#pragma once

#include "models/KeyCode.h"

// Keystrokes sent to the application in front as if typed.
class SyntheticKeyboard {
public:
    virtual ~SyntheticKeyboard() = default;
    // The desktop's command shortcut with `key` (Ctrl+C, Ctrl+V on Linux). Modifiers the user
    // still holds, other than Ctrl, are released for it and pressed again after it, so the
    // application sees exactly that shortcut and the user's keys are down again afterwards.
    virtual void postCommandShortcut(KeyCode key) = 0;
};
