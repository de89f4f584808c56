#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

#include "platform/KeyEvent.h"

// Key monitors: they report key-down, key-up and modifier changes on the main thread. Listening
// monitors never take a key away from the application it was meant for; a consuming local
// handler may keep a key-down of this application from reaching its windows.
class KeyEventMonitor {
public:
    using Token = quint64;
    using Handler = std::function<void(const KeyEvent& event)>;
    // Returns true to consume the key-down: no window, item or shortcut of ours then sees it.
    using ConsumingHandler = std::function<bool(const KeyEvent& event)>;

    virtual ~KeyEventMonitor() = default;
    // Events addressed to this application.
    virtual Token addLocalMonitor(Handler handler) = 0;
    // Events of every application; nothing when the desktop offers no such monitor.
    virtual std::optional<Token> addGlobalMonitor(Handler handler) = 0;
    // Key-downs addressed to this application, before any window or shortcut gets them. Unlike
    // the listening local monitors it is never muted by a global monitor.
    virtual Token addLocalConsumingHandler(ConsumingHandler handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};
