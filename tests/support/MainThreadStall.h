#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>

// How long the main thread works without answering: a timer ticks every millisecond in real
// time, and between two ticks the thread's own processor time tells how long it worked without
// coming back to its event loop, which a user feels as a frozen window. A gap in which the
// thread did not run at all (the machine busy with other programs, the display server slow to
// answer) is no freeze of the program's and does not count; on a quiet machine the two agree.
class MainThreadStall {
public:
    MainThreadStall()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { noteGap(); });
        m_lastTick = threadMs();
        m_ticker.start(1);
    }

    // Measuring starts over from this moment, and stops at stop(). Both may be called from
    // inside the work measured (from the log lines it writes): the gap it is in counts.
    void restart()
    {
        m_longest = 0;
        m_lastTick = threadMs();
        m_measuring = true;
    }
    void stop()
    {
        noteGap();
        m_measuring = false;
    }
    qint64 longestMs() const { return m_longest; }

    // Runs the event loop until `done` holds; false when it did not within `limitMs`. A loop of
    // its own, checked at each tick: a polling wait's naps would hide the ticks.
    bool waitUntil(const std::function<bool()>& done, int limitMs)
    {
        QEventLoop loop;
        QElapsedTimer waited;
        waited.start();
        const auto check = QObject::connect(&m_ticker, &QTimer::timeout, &loop, [&] {
            if (done() || waited.elapsed() > limitMs)
                loop.quit();
        });
        if (!done())
            loop.exec();
        QObject::disconnect(check);
        return done();
    }

private:
    // The processor time the calling thread (the main thread) has used, in milliseconds.
    static qint64 threadMs()
    {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
    }
    void noteGap()
    {
        const qint64 now = threadMs();
        if (m_measuring)
            m_longest = std::max(m_longest, now - m_lastTick);
        m_lastTick = now;
    }

    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
    bool m_measuring = true;
};
