#pragma once

#include "platform/DesktopSettings.h"

// The sound page of the first settings program found on the PATH: GNOME's, KDE's or the
// PulseAudio volume control.
class DesktopSoundSettings final : public DesktopSettings {
public:
    bool openSoundSettings() override;
};
