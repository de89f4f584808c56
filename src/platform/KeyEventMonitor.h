#pragma once

#include <QList>
#include <QSet>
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
    // Keeps each chord (modifiers and one key) from every other application: the window in
    // front gets neither its press nor its release, while the global monitors still report them.
    // Replaces the chords kept before; an empty list gives them all back.
    virtual void keepChords(const QList<QSet<KeyCode>>& chords) { Q_UNUSED(chords) }
    // A kept chord's press holds the keyboard for this program until its key is up: to the
    // desktop this program then holds it, as a screen locker would. Counts each time such a
    // press of this program took the keyboard and each time it gave it back, up to now: odd
    // while one holds it.
    virtual quint64 keptChordHolds() { return 0; }
};
