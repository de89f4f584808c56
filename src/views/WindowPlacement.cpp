/*
 * Works out where a window opens and moves it there. place() picks the screen and gathers the
 * frames; placed() centres and clamps the outer rectangle, decoration included, then strips the
 * frame again because setPosition() takes the client area's corner.
 */
#include "views/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

int clamped(int start, int length, int areaStart, int areaLength)
{
    // The lower bound is applied last, so it wins when the window is too long: start 50, length
    // 1200 in an area from 0 to 1000 gives -200, then 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

QScreen* screenOf(const QWindow* window, const QWindow* parent)
{
    if (parent) {
        // No screen is found when the parent's centre lies off all of them; the parent's own
        // screen then serves.
        if (QScreen* screen = QGuiApplication::screenAt(parent->frameGeometry().center()))
            return screen;
        return parent->screen();
    }
    return window->screen();
}

} // namespace

QRect WindowPlacement::placed(QSize size, QMargins frame, QRect parentFrame, QRect workArea)
{
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(parentFrame.isEmpty() ? workArea.center() : parentFrame.center());
    outer.moveTo(clamped(outer.x(), outer.width(), workArea.x(), workArea.width()),
                 clamped(outer.y(), outer.height(), workArea.y(), workArea.height()));
    return outer.marginsRemoved(frame);
}

void WindowPlacement::place(QWindow* window, QWindow* parent)
{
    if (!window)
        return;
    if (parent && !parent->isVisible())
        parent = nullptr;
    QScreen* screen = screenOf(window, parent);
    if (!screen)
        return;
    // Before the window manager has framed the window its margins are unknown: it frames it
    // as it framed the parent.
    QMargins frame = window->frameMargins();
    if (frame.isNull() && parent)
        frame = parent->frameMargins();
    if (window->screen() != screen)
        window->setScreen(screen);
    const QRect parentFrame = parent ? parent->frameGeometry() : QRect();
    window->setPosition(placed(window->size(), frame, parentFrame, screen->availableGeometry()).topLeft());
}
