#pragma once

#include <QList>
#include <QMap>
#include <memory>

#include "platform/KeyEventMonitor.h"

class KeyEventFilter;
class XcbChordGrab;
class XInputKeyListener;

// Key monitors on X11: the local one is an application event filter, the global one listens
// to XInput2 raw key events. Raw events include this application's own keys, so while a
// global monitor is installed the local ones stay silent rather than report a key twice.
// The filter and the listener, once made, stay for the monitor's life; they keep only the
// held keys.
class X11KeyEventMonitor final : public KeyEventMonitor {
public:
    X11KeyEventMonitor();
    ~X11KeyEventMonitor() override;

    Token addLocalMonitor(Handler handler) override;
    std::optional<Token> addGlobalMonitor(Handler handler) override;
    Token addLocalConsumingHandler(ConsumingHandler handler) override;
    void removeMonitor(Token token) override;
    void keepChords(const QList<QSet<KeyCode>>& chords) override;
    quint64 keptChordHolds() override;

private:
    void noteGlobalEvent(const KeyEvent& event);
    bool takeGlobalTwin(const KeyEvent& event);
    void deliver(const QMap<Token, Handler>& handlers, const KeyEvent& event) const;
    void ensureFilter();
    bool consume(const KeyEvent& event) const;

    QMap<Token, Handler> m_localHandlers;
    QMap<Token, Handler> m_globalHandlers;
    QMap<Token, ConsumingHandler> m_consumingHandlers;
    Token m_nextToken = 1;
    // What the global monitors reported in the latest millisecond of the server's clock.
    quint32 m_lastGlobalTime = 0;
    QList<KeyEvent> m_lastGlobalEvents;
    std::unique_ptr<KeyEventFilter> m_filter;
    std::unique_ptr<XInputKeyListener> m_listener;
    // Made when chords are first kept.
    std::unique_ptr<XcbChordGrab> m_chordGrab;
};
