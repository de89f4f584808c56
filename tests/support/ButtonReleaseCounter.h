#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Counts the button releases that reach any window of this program: a click has been handled
// once its release has.
class ButtonReleaseCounter : public QObject {
public:
    ButtonReleaseCounter() { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && receiver->isWindowType())
            ++count;
        return false;
    }
};
