#pragma once

#include <QHash>

#include "platform/HotkeyRegistrar.h"

// Hotkeys that a test presses itself; `refused` ids fail to register, as when another program
// holds the combination.
class FakeHotkeyRegistrar final : public HotkeyRegistrar {
public:
    bool install() override { return installed = installable; }
    bool registerHotkey(quint32 id, int key, Modifiers modifiers) override
    {
        if (refused.contains(id))
            return false;
        registered.insert(id, {key, modifiers});
        return true;
    }
    void unregisterHotkey(quint32 id) override { registered.remove(id); }
    void uninstall() override { installed = false; }

    void press(quint32 id) { emit pressed(id); }

    bool installable = true;
    bool installed = false;
    QList<quint32> refused;
    QHash<quint32, QPair<int, Modifiers>> registered;
};
