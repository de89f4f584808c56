/*
 * Restacks sibling items by position, so that Tab follows what is drawn.
 */
#include "views/TabOrder.h"

#include <algorithm>

void TabOrder::followPositions(QQuickItem* parent)
{
    if (!parent)
        return;
    const QList<QQuickItem*> children = parent->childItems();
    QList<QQuickItem*> drawn = children;
    std::stable_sort(drawn.begin(), drawn.end(), [](const QQuickItem* a, const QQuickItem* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    if (drawn == children)
        return;
    // Each item goes right after a neighbour already in place, so one pass is enough.
    for (qsizetype at = 1; at < drawn.size(); ++at)
        drawn.at(at)->stackAfter(drawn.at(at - 1));
}
