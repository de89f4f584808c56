#pragma once

#include "platform/DesktopSettings.h"

// Counts the requests for the sound settings; answers `succeeds`.
class FakeDesktopSettings final : public DesktopSettings {
public:
    bool openSoundSettings() override
    {
        ++soundSettingsOpened;
        return succeeds;
    }

    int soundSettingsOpened = 0;
    bool succeeds = true;
};
