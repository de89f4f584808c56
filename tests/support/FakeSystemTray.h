#pragma once

#include "platform/SystemTray.h"

// A desktop without a tray.
class FakeSystemTray final : public SystemTray {
public:
    bool isAvailable() const override { return false; }
};
