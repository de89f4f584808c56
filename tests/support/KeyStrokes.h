#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QTest>
#include <QWindow>
#include <X11/keysym.h>

#include "platform/XTestInjector.h"

// A hand on the keyboard of the test session's X server: each stroke is held as a person holds
// it, and returns once a window of this program has had the releases of all its keys, so that
// whatever the keys did has been done. A stroke that closes the window it was typed in may
// leave no window to hear its releases: wait for the window to go instead.
class KeyStrokes : public QObject {
public:
    KeyStrokes() { qApp->installEventFilter(this); }

    bool press(const QList<xcb_keysym_t>& chord, int ms = 150)
    {
        const int before = m_releases;
        m_keys.hold(chord, ms);
        return QTest::qWaitFor([&] { return m_releases >= before + chord.size(); }, 10000);
    }
    // Tab, as often as it takes `item` to have the focus; false after `most` strokes.
    bool tabTo(QObject* item, int most = 30)
    {
        for (int i = 0; i < most && !item->property("activeFocus").toBool(); ++i) {
            if (!press({XK_Tab}))
                return false;
        }
        return item->property("activeFocus").toBool();
    }
    XTestInjector& keys() { return m_keys; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window passes each key on to its items: count it at the window only. Auto-repeat
        // comes as release and press pairs: only the last release counts.
        if (event->type() == QEvent::KeyRelease && watched->isWindowType() &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++m_releases;
        return false;
    }

private:
    XTestInjector m_keys;
    int m_releases = 0;
};
