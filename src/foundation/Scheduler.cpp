/*
 * Runs callbacks after a delay or at an interval, with one QTimer per callback on the main thread.
 * Scheduling gives the timer an id, enters it in a mutex-guarded table, connects it and then
 * starts it. The table decides whether a timer still counts: cancelling takes the id out, and a
 * timer that fires first asks claimFiring() whether its id is still there. Another scheduler can
 * be installed through an atomic pointer, which shared() consults at each call.
 */
#include "foundation/Scheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace {

std::atomic<Scheduler*> installedScheduler{nullptr};

RealScheduler& realScheduler()
{
    // Never destroyed: its timers must not outlive the application object at exit.
    static RealScheduler* scheduler = new RealScheduler;
    return *scheduler;
}

QThread* mainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->thread() : QThread::currentThread();
}

int timerInterval(qint64 ms)
{
    // QTimer takes an int: -5 becomes 0, and 3000000000 becomes 2147483647, about 24.8 days.
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

} // namespace

Scheduler& Scheduler::shared()
{
    // Loaded once, so a concurrent setShared() cannot swap the pointer between the test and the
    // use.
    if (Scheduler* scheduler = installedScheduler.load())
        return *scheduler;
    return realScheduler();
}

void Scheduler::setShared(Scheduler* scheduler)
{
    installedScheduler.store(scheduler);
}

RealScheduler::~RealScheduler()
{
    QMutexLocker lock(&m_mutex);
    for (const QPointer<QTimer>& timer : std::as_const(m_timers)) {
        // Its connections hold `this`, so it goes now; deleting ends them all. (A scheduler is
        // destroyed on the main thread, where its timers live.)
        delete timer.data();
    }
    m_timers.clear();
}

QDateTime RealScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 RealScheduler::monotonicMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Scheduler::TimerId RealScheduler::schedule(qint64 delayMs, QObject* context, std::function<void()> callback)
{
    return start(delayMs, false, context, std::move(callback));
}

Scheduler::TimerId RealScheduler::repeat(qint64 intervalMs, QObject* context, std::function<void()> callback)
{
    // A zero interval would fire on every turn of the event loop.
    return start(std::max<qint64>(intervalMs, 1), true, context, std::move(callback));
}

void RealScheduler::cancel(TimerId id)
{
    QMutexLocker lock(&m_mutex);
    // Taking the id out makes a timeout that has not been claimed yet fail in claimFiring().
    const QPointer<QTimer> timer = m_timers.take(id);
    if (!timer)
        return;
    // A QTimer can only be stopped from its own thread; deleteLater() may be called from any.
    if (timer->thread() == QThread::currentThread())
        timer->stop();
    timer->deleteLater();
}

bool RealScheduler::isActive(TimerId id) const
{
    QMutexLocker lock(&m_mutex);
    return m_timers.contains(id);
}

Scheduler::TimerId RealScheduler::start(qint64 intervalMs, bool repeating, QObject* context,
                                        std::function<void()> callback)
{
    auto* timer = new QTimer;
    timer->setSingleShot(!repeating);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(timerInterval(intervalMs));

    TimerId id;
    {
        QMutexLocker lock(&m_mutex);
        id = m_next++;
        m_timers.insert(id, timer);
    }

    const bool hasContext = context != nullptr;
    const QPointer<QObject> guard(context);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this, id, repeating, hasContext, guard, timer, callback = std::move(callback)] {
                         if (!claimFiring(id, repeating))
                             return;
                         if (hasContext && !guard) {
                             cancel(id);
                             return;
                         }
                         // Deferred, because the timer is still emitting and its connection owns
                         // the running callback.
                         if (!repeating)
                             timer->deleteLater();
                         callback();
                     });
    if (context)
        QObject::connect(context, &QObject::destroyed, timer, [this, id] { cancel(id); });

    if (QThread::currentThread() == mainThread()) {
        timer->start();
    } else {
        // Only the thread a timer lives in may move or start it, so it is moved from here first
        // and its start is queued to the main thread.
        timer->moveToThread(mainThread());
        QMetaObject::invokeMethod(timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
    return id;
}

// Whether a firing timer is still wanted; a single-shot one stops being pending now.
bool RealScheduler::claimFiring(TimerId id, bool repeating)
{
    // Test and removal share one lock, so a cancel() on another thread comes either before both or
    // after both.
    QMutexLocker lock(&m_mutex);
    if (!m_timers.contains(id))
        return false;
    if (!repeating)
        m_timers.remove(id);
    return true;
}
