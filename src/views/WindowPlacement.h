#pragma once

#include <QMargins>
#include <QObject>
#include <QQmlEngine>
#include <QRect>

class QWindow;

// Where a window opens: centred over the window it belongs to (over the screen for a window of
// its own), then moved inside the work area, so that no part of it opens under a panel or off
// the screen however near an edge its parent stands.
class WindowPlacement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The client area of a window of `size` with the decoration `frame`, over `parentFrame`
    // (empty: no parent) inside `workArea`. A window larger than the work area keeps its
    // top-left corner, and so its title bar, inside.
    static QRect placed(QSize size, QMargins frame, QRect parentFrame, QRect workArea);
    // Places `window` over `parent` (or null) on the parent's screen, else its own.
    Q_INVOKABLE static void place(QWindow* window, QWindow* parent);
};
