#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <functional>

// Runs the event loop until `done` or `ms` pass; objects deleted later are deleted on the way,
// as the program's own event loop does. `idleMicroseconds` between turns spares the processor
// where a benchmark waits on another process; 0 for timings finer than that.
inline bool runEventLoopUntil(const std::function<bool()>& done, int ms = 20000, int idleMicroseconds = 200)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (idleMicroseconds > 0)
            QThread::usleep(idleMicroseconds);
    }
    return done();
}

// Runs the event loop, as the program does, until `done` or `ms` have passed; QTest's waits
// sleep 10 ms between rounds, which would count in every hop of the road measured.
inline bool runUntil(const std::function<bool()>& done, int ms = 10000)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start(1);
    if (!done())
        loop.exec();
    return done();
}

// Sleeps in the event loop between events and looks at `done` after each (a wake-up every 10 ms
// looks again), so that the waiting itself takes no processor time from what is measured.
inline bool sleepInEventLoopUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wakeUp;
    wakeUp.start(10);
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}
