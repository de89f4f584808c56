#pragma once

#include <QTest>
#include <functional>

#include "support/VirtualScheduler.h"

// Runs the event loop until `done` holds or `limitMs` of real time pass, moving `clock` on by
// `stepMs` at each turn (0: only what is due now runs), so that the program's timers fall due
// as its events come, without a real wait for them.
inline bool waitAdvancing(VirtualScheduler& clock, qint64 stepMs, const std::function<bool()>& done, int limitMs)
{
    return QTest::qWaitFor(
        [&] {
            clock.advance(stepMs);
            return done();
        },
        limitMs);
}
