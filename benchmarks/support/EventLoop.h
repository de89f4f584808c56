#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <algorithm>
#include <functional>
#include <vector>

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

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}
