#pragma once

#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "platform/KeyEvent.h"

class HeldKeyTracker;
class X11Keymap;

// Watches the key events Qt delivers to this application's windows and reports them, passing
// every event on untouched, unless a consumer claims a key-down: then neither the shortcut
// check, nor the window, nor its items see that press or its release. Off X11 it has no keymap
// and reports nothing.
class KeyEventFilter : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const KeyEvent& event)>;
    using Consumer = std::function<bool(const KeyEvent& event)>;

    explicit KeyEventFilter(Handler handler, QObject* parent = nullptr);
    ~KeyEventFilter() override;

    void setConsumer(Consumer consumer) { m_consumer = std::move(consumer); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool consumes(const class QKeyEvent& key);

    Handler m_handler;
    Consumer m_consumer;
    // Keys whose press was consumed: their release is kept from the windows too.
    QSet<quint32> m_consumedKeys;
    // The key whose shortcut check was consumed: its press follows and is consumed with it.
    std::optional<quint32> m_overridden;
    std::unique_ptr<X11Keymap> m_keymap;
    std::unique_ptr<HeldKeyTracker> m_tracker;
};
