/*
 * Keeps three sets of handlers and feeds them key events built from the test's calls. Modifier
 * keys change a running set of flags and are sent as flag changes, while other keys are sent as
 * key-down or key-up events carrying the flags held at that moment. A press inside the application
 * is offered to the consuming handlers first and goes on to the monitors only when none takes it.
 */
#pragma once

#include <QMap>

#include "platform/KeyEventMonitor.h"

// Key monitors driven by the test: it presses and releases keys as a user would, and the
// events reach the installed monitors (the global ones when any, else the local ones).
class FakeKeyEventMonitor final : public KeyEventMonitor {
public:
    Token addLocalMonitor(Handler handler) override
    {
        localHandlers.insert(m_next, std::move(handler));
        // One counter serves all three maps, so a token is unique across them and removeMonitor
        // can try each map without dropping another's handler.
        return m_next++;
    }
    std::optional<Token> addGlobalMonitor(Handler handler) override
    {
        globalHandlers.insert(m_next, std::move(handler));
        return m_next++;
    }
    Token addLocalConsumingHandler(ConsumingHandler handler) override
    {
        consumingHandlers.insert(m_next, std::move(handler));
        return m_next++;
    }
    void removeMonitor(Token token) override
    {
        localHandlers.remove(token);
        globalHandlers.remove(token);
        consumingHandlers.remove(token);
    }
    void keepChords(const QList<QSet<KeyCode>>& chords) override { keptChords = chords; }

    // A key-down that reaches one of this application's windows; true when a handler consumed it.
    bool pressInApplication(KeyCode key)
    {
        const KeyEvent event{KeyEvent::Type::KeyDown, virtualKeyCode(key).value(), false, m_flags};
        // Handlers are asked in the order they were added, since tokens grow and the map is sorted
        // by them. The first to return true stops the rest.
        for (const ConsumingHandler& handler : consumingHandlers.values()) {
            if (handler(event))
                return true;
        }
        send(event);
        return false;
    }

    void press(KeyCode key)
    {
        if (const std::optional<ModifierFlag> flag = flagOf(key)) {
            m_flags |= *flag;
            // The flags are updated first, so the event shows the state after the change; the key
            // code stays 0.
            send({KeyEvent::Type::FlagsChanged, 0, false, m_flags});
        } else {
            send({KeyEvent::Type::KeyDown, virtualKeyCode(key).value(), false, m_flags});
        }
    }
    void repeat(KeyCode key) { send({KeyEvent::Type::KeyDown, virtualKeyCode(key).value(), true, m_flags}); }
    void release(KeyCode key)
    {
        if (const std::optional<ModifierFlag> flag = flagOf(key)) {
            m_flags &= ~ModifierFlags(*flag);
            send({KeyEvent::Type::FlagsChanged, 0, false, m_flags});
        } else {
            send({KeyEvent::Type::KeyUp, virtualKeyCode(key).value(), false, m_flags});
        }
    }
    void send(const KeyEvent& event)
    {
        // values() makes a copy, so a handler may add or remove monitors while the loop runs. One
        // removed midway still gets this event.
        for (const Handler& handler : (globalHandlers.isEmpty() ? localHandlers : globalHandlers).values())
            handler(event);
    }

    QMap<Token, Handler> localHandlers;
    QMap<Token, Handler> globalHandlers;
    QMap<Token, ConsumingHandler> consumingHandlers;
    QList<QSet<KeyCode>> keptChords;

private:
    static std::optional<ModifierFlag> flagOf(KeyCode key)
    {
        for (const auto& [modifier, flag] : modifierKeyFlags) {
            if (modifier == key)
                return flag;
        }
        return std::nullopt;
    }

    Token m_next = 1;
    ModifierFlags m_flags;
};
