#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <utility>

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

// Runs the event loop until `done` holds or `limitMs` of real time pass, with `clock` keeping
// pace with real time: for sound, which plays in real time, judged by timers of the program's
// clock (an output takes sound that does not move on for a while of its clock for a stall).
inline bool waitInRealStep(VirtualScheduler& clock, const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer real;
    real.start();
    qint64 moved = 0;
    return QTest::qWaitFor(
        [&] {
            const qint64 now = real.elapsed();
            clock.advance(now - std::exchange(moved, now));
            return done();
        },
        limitMs);
}
