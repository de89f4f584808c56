#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

#include "platform/KeyEvent.h"

// Listen-only key monitors: they report key-down, key-up and modifier changes on the main
// thread and never take a key away from the application it was meant for.
class KeyEventMonitor {
public:
    using Token = quint64;
    using Handler = std::function<void(const KeyEvent& event)>;

    virtual ~KeyEventMonitor() = default;
    // Events addressed to this application.
    virtual Token addLocalMonitor(Handler handler) = 0;
    // Events of every application; nothing when the desktop offers no such monitor.
    virtual std::optional<Token> addGlobalMonitor(Handler handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};
