#pragma once

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWindow>

// Counts the releases of one key that reach the window in front of this program: a paste
// shortcut has been handled once its V is up again there.
class KeyReleaseCounter : public QObject {
public:
    explicit KeyReleaseCounter(Qt::Key key) : m_key(key) { qApp->installEventFilter(this); }

    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window passes each key on to its items: count it at the window only.
        if (event->type() == QEvent::KeyRelease && watched == QGuiApplication::focusWindow() &&
            static_cast<QKeyEvent*>(event)->key() == m_key)
            ++m_count;
        return false;
    }

private:
    Qt::Key m_key;
    int m_count = 0;
};
