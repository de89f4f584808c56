#pragma once

// A pane of the desktop's own settings, opened for the user.
class SettingsPane {
public:
    virtual ~SettingsPane() = default;
    // Whether this desktop has keyboard settings that can be opened.
    virtual bool hasKeyboardSettings() const = 0;
    virtual void openKeyboardSettings() = 0;
};
