#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "platform/KeyEvent.h"

class HeldKeyTracker;
class X11Keymap;

// Watches the key events Qt delivers to this application's windows and reports them, passing
// every event on untouched. Off X11 it has no keymap and reports nothing.
class KeyEventFilter : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const KeyEvent& event)>;

    explicit KeyEventFilter(Handler handler, QObject* parent = nullptr);
    ~KeyEventFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
    std::unique_ptr<X11Keymap> m_keymap;
    std::unique_ptr<HeldKeyTracker> m_tracker;
};
