/*
 * Checks in virtual time how coroutines share one SerialExecutor. A coroutine awaits a turn,
 * works, and gives the turn back when its Turn goes out of scope; during() lends it out for the
 * length of a wait. The helpers append to a shared list of steps, whose order shows who held the
 * turn when. Time moves only through clock->advance(), so the scoped scheduler must exist before a
 * helper sleeps.
 */
#include <QStringList>
#include <gtest/gtest.h>

#include "foundation/SerialExecutor.h"
#include "support/VirtualScheduler.h"

namespace {

// Returns its own duration, so the step text tells which wait was answered.
QCoro::Task<int> pause(qint64 ms)
{
    co_await Scheduler::shared().sleep(ms);
    co_return int(ms);
}

// Holds its turn through a wait: nobody else may work meanwhile.
QCoro::Task<> holding(SerialExecutor& executor, QStringList& steps, QString name)
{
    SerialExecutor::Turn turn = co_await executor.turn();
    steps.append(name + " starts");
    co_await Scheduler::shared().sleep(10);
    steps.append(name + " ends");
}

// Gives its turn up while it waits.
QCoro::Task<> waiting(SerialExecutor& executor, QStringList& steps, QString name, qint64 ms)
{
    SerialExecutor::Turn turn = co_await executor.turn();
    steps.append(name + " sends");
    // Gives the turn up, awaits the pause, and resumes with the result after the turn has been
    // taken back.
    const int waited = co_await turn.during(pause(ms));
    EXPECT_TRUE(turn.isHeld());
    steps.append(name + QStringLiteral(" handles %1").arg(waited));
}

QCoro::Task<> failing(SerialExecutor& executor, QStringList& steps)
{
    SerialExecutor::Turn turn = co_await executor.turn();
    try {
        // Throws after suspending, so the error arrives while the turn is given up, not before.
        co_await turn.during([]() -> QCoro::Task<int> {
            co_await Scheduler::shared().sleep(5);
            throw std::runtime_error("lost");
        }());
    } catch (const std::runtime_error& error) {
        steps.append(QStringLiteral("caught %1 holding %2").arg(error.what()).arg(turn.isHeld()));
    }
}

} // namespace

TEST(SerialExecutorTest, StepsOfCallsNeverOverlapAndWaitersGoInOrder)
{
    ScopedScheduler clock;
    SerialExecutor executor;
    QStringList steps;
    // A QCoro task starts at once: A runs up to its sleep with the turn, while B and C queue up,
    // hence two waiting.
    auto first = holding(executor, steps, "A");
    auto second = holding(executor, steps, "B");
    auto third = holding(executor, steps, "C");
    EXPECT_EQ(executor.waitingCount(), 2);
    EXPECT_EQ(steps, QStringList({"A starts"}));

    clock->advance(10);
    EXPECT_EQ(steps, QStringList({"A starts", "A ends", "B starts"}));
    // Covers B from 10 to 20 ms and C from 20 to 30 ms, although C's sleep is set up only during
    // this advance.
    clock->advance(20);
    EXPECT_EQ(steps, QStringList({"A starts", "A ends", "B starts", "B ends", "C starts", "C ends"}));
    EXPECT_TRUE(first.isReady() && second.isReady() && third.isReady());
    EXPECT_EQ(executor.waitingCount(), 0);
}

TEST(SerialExecutorTest, OthersWorkWhileACallWaitsAndItsReplyWaitsForTheTurn)
{
    ScopedScheduler clock;
    SerialExecutor executor;
    QStringList steps;
    auto slow = waiting(executor, steps, "A", 30);
    auto fast = waiting(executor, steps, "B", 10);
    // Both are waiting at once.
    EXPECT_EQ(steps, QStringList({"A sends", "B sends"}));
    auto busy = holding(executor, steps, "C");
    // B's wait ends while C holds the turn: its reply is handled after C.
    clock->advance(10);
    // B and C are both due at 10 ms. B's wait was started first, yet it has to queue until C has
    // finished.
    EXPECT_EQ(steps, QStringList({"A sends", "B sends", "C starts", "C ends", "B handles 10"}));
    // Brings the clock to 30 ms, when A's wait from time 0 ends.
    clock->advance(20);
    EXPECT_EQ(steps.last(), "A handles 30");
    EXPECT_TRUE(slow.isReady() && fast.isReady() && busy.isReady());
}

TEST(SerialExecutorTest, AFailedWaitIsRethrownWithTheTurnTakenBack)
{
    ScopedScheduler clock;
    SerialExecutor executor;
    QStringList steps;
    auto task = failing(executor, steps);
    clock->advance(5);
    EXPECT_EQ(steps, QStringList({"caught lost holding 1"}));
    EXPECT_TRUE(task.isReady());
    // The turn was given back at the end.
    auto next = holding(executor, steps, "D");
    EXPECT_EQ(steps.last(), "D starts");
}
