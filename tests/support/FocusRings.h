#pragma once

#include <QList>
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
