#pragma once

#include <QPoint>
#include <QTest>

#include "platform/XTestInjector.h"
#include "support/ButtonReleaseCounter.h"

// Presses at `at` (root-window pixels), moves up by `rise` in steps as a hand does, and lets go:
// true once this program has handled the release.
inline bool flickUp(XTestInjector& hand, const ButtonReleaseCounter& releases, QPoint at, int rise)
{
    hand.moveTo(at.x(), at.y());
    hand.sync();
    hand.pressButton(1);
    hand.sync();
    for (int step = 1; step <= 8; ++step) {
        QTest::qWait(16);
        hand.moveTo(at.x(), at.y() - rise * step / 8);
        hand.sync();
    }
    const int before = releases.count;
    hand.releaseButton(1);
    hand.sync();
    return QTest::qWaitFor([&] { return releases.count > before; }, 10000);
}
