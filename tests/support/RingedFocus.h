#pragma once

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TabWalk.h"

// The keys are on `item` and the user sees it: shown, in view, with a ring on the screen round it
// (or round the current row of a list), within a few seconds.
inline ::testing::AssertionResult ringedFocus(QQuickItem* item)
{
    if (!item)
        return ::testing::AssertionFailure() << "no such item";
    if (QTest::qWaitFor([&] { return item->hasActiveFocus() && TabWalk::faultsAt(item, QImage(), {}).isEmpty(); }, 5000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << qPrintable(TabWalk::labelOf(item)) << ": " << qPrintable(TabWalk::faultsAt(item, QImage(), {}).join(", "))
           << "; the keys are on " << qPrintable(TabWalk::labelOf(qobject_cast<QQuickItem*>(QGuiApplication::focusObject())));
}
