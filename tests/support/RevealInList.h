#pragma once

#include <QQuickItem>
#include <algorithm>

// Scrolls the list or scroll view that holds `item` until the whole item shows, as a user
// scrolls down to a button below the fold; at once, for pictures and measures (a test of the
// scrolling itself turns the wheel: WheelScroll.h).
inline void revealInList(QQuickItem* item)
{
    if (!item)
        return;
    QQuickItem* flickable = item->parentItem();
    while (flickable && !flickable->inherits("QQuickFlickable"))
        flickable = flickable->parentItem();
    if (!flickable)
        return;
    QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
    const QRectF inContent = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
    const double top = flickable->property("contentY").toDouble();
    if (inContent.top() >= top && inContent.bottom() <= top + flickable->height())
        return;
    const double largest = std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
    flickable->setProperty("contentY", std::clamp(inContent.bottom() - flickable->height() + 8, 0.0, largest));
}
