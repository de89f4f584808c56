#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The item of a popup (a tool tip, a menu) shown in `window`: popups live in the window's
// overlay, apart from the content. Nothing when none shows.
inline QQuickItem* shownPopup(QQuickItem* item)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickPopupItem") && item->opacity() > 0)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = shownPopup(child))
            return found;
    }
    return nullptr;
}

inline QQuickItem* shownPopup(QQuickWindow& window)
{
    return shownPopup(window.contentItem());
}

// Rests the pointer on the centre of `item` until its tool tip (or any popup) shows; the popup,
// or nothing after 10 s.
inline QQuickItem* hoverForToolTip(QQuickItem* item)
{
    if (!item || !item->window())
        return nullptr;
    // The pointer comes in over the item's edge and on to its centre, as a hand moves it: a window
    // that another window (a sheet) has just left over takes the first move for the pointer's
    // entering, which shows no tool tip.
    QTest::mouseMove(item->window(), item->mapToScene(QPointF(1, 1)).toPoint());
    QTest::mouseMove(item->window(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QQuickItem* popup = nullptr;
    QTest::qWaitFor([&] { return (popup = shownPopup(*item->window())) && popup->opacity() == 1; }, 10000);
    return popup;
}
