#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"

// Turns the wheel over the list or scroll view that holds `target`, a notch at a time, until
// all of it shows, as a hand scrolls to a row before clicking it. After each notch it waits
// for the list to stop gliding: a press on a moving list only stops it.
inline ::testing::AssertionResult scrollIntoView(XTestInjector& pointer, QQuickItem* target)
{
    if (!target)
        return ::testing::AssertionFailure() << "no item to scroll to";
    QQuickItem* list = target->parentItem();
    while (list && !list->inherits("QQuickFlickable"))
        list = list->parentItem();
    if (!list)
        return ::testing::AssertionFailure() << "the item is in no list";
    for (int notch = 0; notch < 50; ++notch) {
        const QRectF shown = target->mapRectToItem(list, QRectF(0, 0, target->width(), target->height()));
        if (shown.top() >= 0 && shown.bottom() <= list->height())
            return ::testing::AssertionSuccess();
        const qreal contentY = list->property("contentY").toReal();
        const QPoint over = list->window()->mapToGlobal(list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint());
        pointer.moveTo(over.x(), over.y());
        pointer.wheelDown();
        (void)QTest::qWaitFor([&] { return list->property("contentY").toReal() != contentY; }, 2000);
        if (!QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000))
            return ::testing::AssertionFailure() << "the list kept gliding";
    }
    return ::testing::AssertionFailure() << "the wheel never brought the item into view";
}
