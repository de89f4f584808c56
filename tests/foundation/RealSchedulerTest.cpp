/*
 * Runs RealScheduler against the live Qt event loop. A test schedules callbacks that set captured
 * locals, pumps the loop through processEventsUntil, then checks those locals and what isActive
 * reports. The last test swaps the process-wide scheduler and puts it back.
 */
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Scheduler.h"

// Timer behaviour is tested in virtual time; these check only that the QTimer plumbing
// works, with zero or one millisecond timers.
namespace {

// Pumps events in slices of at most 10 ms until the condition holds or five seconds pass. The
// condition is evaluated once more at the end, so a timeout shows up as false.
bool processEventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(RealScheduler, LaterRunsOnALaterTurnOfTheEventLoop)
{
    RealScheduler scheduler;
    bool ran = false;
    const auto id = scheduler.later(nullptr, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(scheduler.isActive(id));
    EXPECT_TRUE(processEventsUntil([&] { return ran; }));
    EXPECT_FALSE(scheduler.isActive(id));
}

TEST(RealScheduler, CancelledOrContextlessTimersDoNotRun)
{
    RealScheduler scheduler;
    bool cancelledRan = false, contextRan = false, marker = false;
    auto context = std::make_unique<QObject>();
    const auto cancelled = scheduler.schedule(0, nullptr, [&] { cancelledRan = true; });
    const auto owned = scheduler.schedule(0, context.get(), [&] { contextRan = true; });
    // The marker is due 1 ms later than the two zero timers, so once it has run they had their
    // chance to fire.
    scheduler.schedule(1, nullptr, [&] { marker = true; });

    scheduler.cancel(cancelled);
    context.reset();
    EXPECT_FALSE(scheduler.isActive(owned));
    EXPECT_TRUE(processEventsUntil([&] { return marker; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(contextRan);
}

TEST(RealScheduler, RepeatsUntilCancelled)
{
    RealScheduler scheduler;
    int ticks = 0;
    // Declared before the call because the callback reads it by reference to cancel its own timer.
    Scheduler::TimerId id = 0;
    id = scheduler.repeat(1, nullptr, [&] {
        if (++ticks == 3)
            scheduler.cancel(id);
    });
    EXPECT_TRUE(processEventsUntil([&] { return !scheduler.isActive(id); }));
    // One more pass gives a tick that outlived the cancel the chance to push the count past 3.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 3);
}

TEST(RealScheduler, TimerScheduledFromAWorkerThreadRunsOnTheMainThread)
{
    RealScheduler scheduler;
    QThread* ranOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        scheduler.later(nullptr, [&] { ranOn = QThread::currentThread(); });
    }));
    worker->start();
    // Blocks the main thread without processing its events, so the callback is still pending when
    // the pumping starts below.
    worker->wait();
    EXPECT_TRUE(processEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(RealScheduler, SharedIsTheRealSchedulerUnlessAnotherIsInstalled)
{
    Scheduler& real = Scheduler::shared();
    EXPECT_NE(dynamic_cast<RealScheduler*>(&real), nullptr);
    RealScheduler other;
    Scheduler::setShared(&other);
    EXPECT_EQ(&Scheduler::shared(), &other);
    Scheduler::setShared(nullptr);
    EXPECT_EQ(&Scheduler::shared(), &real);
    EXPECT_LE(qAbs(real.now().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
}
