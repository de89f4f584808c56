/*
 * Drives a virtual scheduler by hand and checks which callbacks run, in what order and at what
 * virtual time. Tests queue callbacks that append to a shared list, move the clock with advance()
 * or drain immediate work with runPending(), then compare the list and the pending count. No
 * callback is expected to run until one of those calls is made. The last two tests install the
 * scheduler as the shared one, so that coroutine sleeps and Scheduler::shared() follow virtual
 * time too.
 */
#include <QObject>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <memory>

#include "support/VirtualScheduler.h"

namespace {

class VirtualSchedulerTest : public ::testing::Test {
protected:
    // Records "label@ms" with the virtual milliseconds since the start when a callback runs.
    std::function<void()> record(const QString& label)
    {
        return [this, label] { calls.append(label + u'@' + QString::number(elapsedMs())); };
    }
    // Measured on the wall clock, so setNow() would shift the times in the labels; the test that
    // calls it formats now() itself.
    qint64 elapsedMs() const { return VirtualScheduler::defaultStart().msecsTo(scheduler.now()); }

    VirtualScheduler scheduler;
    QStringList calls;
};

} // namespace

TEST_F(VirtualSchedulerTest, RunsDueTimersInDueOrderThenSchedulingOrderAtTheirDueTime)
{
    scheduler.schedule(300, nullptr, record("a"));
    scheduler.schedule(100, nullptr, record("b"));
    scheduler.schedule(100, nullptr, record("c"));
    scheduler.later(nullptr, record("d"));
    EXPECT_EQ(scheduler.pendingCount(), 4);

    // The clock ends at 250, not at the last timer run (100), which leaves 300 - 250 = 50 ms until
    // "a".
    scheduler.advance(250);
    EXPECT_EQ(calls, QStringList({"d@0", "b@100", "c@100"}));
    EXPECT_EQ(elapsedMs(), 250);
    EXPECT_EQ(scheduler.msUntilNext(), 50);

    scheduler.advance(50);
    EXPECT_EQ(calls.last(), "a@300");
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// A repeating timer counts as scheduled again each time it fires, so a one-shot timer set at
// the start runs before the repeating one's tick that falls due at the same instant. Code that
// races two such timers (a 60 s limit counted in 1 s ticks against a 60 s transfer limit) sees
// the same order here every time.
TEST_F(VirtualSchedulerTest, ATieBetweenARepeatingTickAndAOneShotTimerRunsTheLaterScheduledLast)
{
    scheduler.repeat(1000, nullptr, record("tick"));
    scheduler.schedule(3000, nullptr, record("limit"));
    scheduler.schedule(1000, nullptr, record("first"));

    // The tick that runs at 2000 is re-armed for 3000 only then, long after "limit" was queued, so
    // it comes second. At 1000 the tick still holds its original place ahead of "first".
    scheduler.advance(3000);
    EXPECT_EQ(calls, QStringList({"tick@1000", "first@1000", "tick@2000", "limit@3000", "tick@3000"}));
}

TEST_F(VirtualSchedulerTest, TimersScheduledByCallbacksRunWhenTheyFallDueWithinTheSpan)
{
    scheduler.schedule(100, nullptr, [this] {
        calls.append("first@" + QString::number(elapsedMs()));
        // Delays count from the running callback's due time, not from the end of the span: 100 +
        // 50 = 150 falls within 200, while 100 + 500 = 600 stays pending.
        scheduler.schedule(50, nullptr, record("inside"));
        scheduler.schedule(500, nullptr, record("beyond"));
    });
    scheduler.schedule(120, nullptr, record("between"));

    scheduler.advance(200);

    EXPECT_EQ(calls, QStringList({"first@100", "between@120", "inside@150"}));
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(VirtualSchedulerTest, RunPendingRunsLaterCallbacksButNoDelayedTimer)
{
    scheduler.later(nullptr, [this] {
        calls.append("later");
        scheduler.later(nullptr, record("chained"));
    });
    scheduler.schedule(1, nullptr, record("delayed"));

    // A callback queued by another during the drain runs in the same call, and the clock stays at
    // 0, so even a 1 ms timer is left waiting.
    scheduler.runPending();

    EXPECT_EQ(calls, QStringList({"later", "chained@0"}));
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(VirtualSchedulerTest, RepeatingTimerReArmsUntilCancelled)
{
    const auto id = scheduler.repeat(100, nullptr, record("tick"));
    scheduler.schedule(150, nullptr, record("once"));

    scheduler.advance(350);
    EXPECT_EQ(calls, QStringList({"tick@100", "once@150", "tick@200", "tick@300"}));
    EXPECT_TRUE(scheduler.isActive(id));

    scheduler.cancel(id);
    EXPECT_FALSE(scheduler.isActive(id));
    scheduler.advance(1000);
    EXPECT_EQ(calls.size(), 4);
}

TEST_F(VirtualSchedulerTest, RepeatingTimerMayCancelItselfFromItsCallback)
{
    Scheduler::TimerId id = 0;
    int ticks = 0;
    // The lambda reads id by reference, as its value is known only once repeat() returns; the
    // first tick comes later, in advance().
    id = scheduler.repeat(10, nullptr, [&] {
        if (++ticks == 3)
            scheduler.cancel(id);
    });
    scheduler.advance(1000);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(VirtualSchedulerTest, CancelledAndUnknownTimers)
{
    const auto id = scheduler.schedule(100, nullptr, record("cancelled"));
    EXPECT_TRUE(scheduler.isActive(id));
    scheduler.cancel(id);
    // Cancelling a second time, or with an unknown id, must do nothing.
    scheduler.cancel(id);
    scheduler.cancel(12345);
    EXPECT_FALSE(scheduler.isActive(id));

    const auto fired = scheduler.schedule(10, nullptr, record("fired"));
    scheduler.advance(200);
    EXPECT_EQ(calls, QStringList{"fired@10"});
    EXPECT_FALSE(scheduler.isActive(fired));
}

TEST_F(VirtualSchedulerTest, TimersOfADestroyedContextAreSkipped)
{
    auto context = std::make_unique<QObject>();
    const auto single = scheduler.schedule(100, context.get(), record("single"));
    scheduler.repeat(50, context.get(), record("repeat"));
    scheduler.schedule(100, nullptr, record("free"));

    scheduler.advance(50);
    // Both timers of the context stop counting at once, without waiting for their due time; only
    // "free" remains.
    context.reset();
    EXPECT_FALSE(scheduler.isActive(single));
    EXPECT_EQ(scheduler.pendingCount(), 1);
    scheduler.advance(500);

    EXPECT_EQ(calls, QStringList({"repeat@50", "free@100"}));
}

TEST_F(VirtualSchedulerTest, SetNowMovesTheWallClockOnly)
{
    const QDateTime later = QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const qint64 monotonic = scheduler.monotonicMs();
    scheduler.schedule(100, nullptr, [&] { calls.append(scheduler.now().toString(Qt::ISODateWithMs)); });

    scheduler.setNow(later);
    EXPECT_EQ(scheduler.now(), later);
    // The timer still fires after 100 ms despite the jump of the date, and sees the new wall time
    // plus 100 ms.
    scheduler.advance(100);

    EXPECT_EQ(calls, QStringList{"2027-03-04T05:06:07.100Z"});
    EXPECT_EQ(scheduler.monotonicMs(), monotonic + 100);
}

namespace {

// Holds references across its suspensions, so the scheduler and the log must outlive the task.
QCoro::Task<> sleepTwice(Scheduler& scheduler, QStringList& log)
{
    log.append(QStringLiteral("start"));
    co_await scheduler.sleep(1000);
    log.append(QStringLiteral("after 1000"));
    co_await scheduler.sleep(0);
    log.append(QStringLiteral("after 0"));
    co_await Scheduler::shared().sleep(60000);
    log.append(QStringLiteral("after 60000"));
}

} // namespace

TEST(VirtualSchedulerCoroutine, SleepResumesInVirtualTime)
{
    ScopedScheduler scheduler;
    QStringList log;
    QCoro::Task<> task = sleepTwice(*scheduler, log);
    EXPECT_EQ(log, QStringList{"start"});

    scheduler->advance(999);
    EXPECT_EQ(log, QStringList{"start"});
    scheduler->advance(1);
    // The zero sleep finishes within the same advance(1), so the 60000 ms sleep starts at 1000 and
    // ends exactly with the next advance.
    EXPECT_EQ(log, QStringList({"start", "after 1000", "after 0"}));
    EXPECT_FALSE(task.isReady());

    scheduler->advance(60000);
    EXPECT_EQ(log.last(), "after 60000");
    EXPECT_TRUE(task.isReady());
}

TEST(ScopedScheduler, InstallsAVirtualSchedulerAndRestoresThePreviousOne)
{
    Scheduler* before = &Scheduler::shared();
    {
        ScopedScheduler scoped;
        // Compares addresses: shared() must be the scoped object itself.
        EXPECT_EQ(&Scheduler::shared(), &*scoped);
        EXPECT_EQ(Scheduler::shared().now(), VirtualScheduler::defaultStart());
    }
    EXPECT_EQ(&Scheduler::shared(), before);
}
