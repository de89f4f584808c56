#pragma once

// The desktop's own settings program, where one is installed.
class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    static DesktopSettings& shared();
    // Opens the sound settings (where the microphone is chosen and unmuted); false when no
    // settings program is installed.
    virtual bool openSoundSettings() = 0;
};
