#pragma once

#include <QList>
#include <QRectF>
#include <algorithm>
#include <QQuickItem>

// The keyboard focus rings that are drawn under `item` (its own included): a ring that shows
// after a click is one a user sees linger under the pointer.
inline QList<QQuickItem*> shownFocusRings(QQuickItem* item)
{
    QList<QQuickItem*> shown;
    if (!item || !item->isVisible())
        return shown;
    if (item->objectName() == QLatin1String("focusRing"))
        shown.append(item);
    for (QQuickItem* child : item->childItems())
        shown += shownFocusRings(child);
    return shown;
}

// The room between `ring` and what the item it rings holds (its content, a row's children), on
// the tightest side, in pixels: zero or less where the ring touches or crosses the words.
inline double ringRoom(QQuickItem* ring)
{
    QQuickItem* holder = ring->parentItem();
    const double stroke = ring->property("border").value<QObject*>()->property("width").toDouble();
    const QRectF inner = ring->mapRectToScene(ring->boundingRect()).adjusted(stroke, stroke, -stroke, -stroke);
    QRectF content;
    for (QQuickItem* child : holder->childItems()) {
        if (child != ring && child->isVisible() && child->objectName() != QLatin1String("focusRing"))
            content |= child->mapRectToScene(child->boundingRect());
    }
    return std::min({content.left() - inner.left(), inner.right() - content.right(), content.top() - inner.top(),
                     inner.bottom() - content.bottom()});
}

// Whether `ring` shows whole: no item it lies in clips a part of it away.
inline bool ringShownWhole(QQuickItem* ring)
{
    const QRectF shown = ring->mapRectToScene(ring->boundingRect());
    for (QQuickItem* at = ring->parentItem(); at; at = at->parentItem()) {
        if (at->clip() && !at->mapRectToScene(at->boundingRect()).contains(shown))
            return false;
    }
    return true;
}
