/*
 * Simulates time with a wall clock and a monotonic clock that stand still between calls. Timers
 * wait in a map with their due times on the monotonic clock; advance() repeatedly takes the
 * earliest from nextDueBy(), moves both clocks to it and runs its callback. ScopedScheduler puts
 * such a scheduler in place of the shared one and restores the former one at the end.
 */
#include "support/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A callback that keeps scheduling work for "now" would otherwise hang the test.
constexpr int kMaxCallbacksPerAdvance = 1'000'000;

} // namespace

QDateTime VirtualScheduler::defaultStart()
{
    return QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
}

VirtualScheduler::VirtualScheduler()
    : m_nowMs(defaultStart().toMSecsSinceEpoch())
    , m_monotonicMs(1'000'000)
{
}

QDateTime VirtualScheduler::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_nowMs, Qt::UTC);
}

// Due times are monotonic, so changing the wall clock neither fires nor delays a timer.
void VirtualScheduler::setNow(const QDateTime& now)
{
    m_nowMs = now.toMSecsSinceEpoch();
}

Scheduler::TimerId VirtualScheduler::schedule(qint64 delayMs, QObject* context, std::function<void()> callback)
{
    // A negative delay counts as 0: the timer is due now, but its callback still waits for the
    // next advance().
    return add(std::max<qint64>(delayMs, 0), 0, context, std::move(callback));
}

Scheduler::TimerId VirtualScheduler::repeat(qint64 intervalMs, QObject* context, std::function<void()> callback)
{
    // A zero interval would fire forever within one instant.
    const qint64 interval = std::max<qint64>(intervalMs, 1);
    return add(interval, interval, context, std::move(callback));
}

Scheduler::TimerId VirtualScheduler::add(qint64 delayMs, qint64 intervalMs, QObject* context,
                                         std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    // A null QPointer alone could mean "no context given" or "context destroyed"; the separate
    // flag tells them apart.
    m_timers.emplace(id, Timer{m_monotonicMs + delayMs, m_nextOrder++, intervalMs, context != nullptr, context,
                               std::move(callback)});
    return id;
}

void VirtualScheduler::cancel(TimerId id)
{
    m_timers.erase(id);
}

bool VirtualScheduler::isActive(TimerId id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && !it->second.contextGone();
}

int VirtualScheduler::pendingCount() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(),
                             [](const auto& entry) { return !entry.second.contextGone(); }));
}

std::optional<qint64> VirtualScheduler::msUntilNext() const
{
    std::optional<qint64> soonest;
    for (const auto& [id, timer] : m_timers) {
        if (!timer.contextGone() && (!soonest || timer.dueMs < *soonest))
            soonest = timer.dueMs;
    }
    if (!soonest)
        return std::nullopt;
    return *soonest - m_monotonicMs;
}

std::optional<Scheduler::TimerId> VirtualScheduler::nextDueBy(qint64 limitMs) const
{
    std::optional<TimerId> next;
    const Timer* best = nullptr;
    for (const auto& [id, timer] : m_timers) {
        if (timer.dueMs > limitMs)
            continue;
        // Timers whose context is gone are candidates too, so that advance() comes across them and
        // erases them.
        if (!best || timer.dueMs < best->dueMs || (timer.dueMs == best->dueMs && timer.order < best->order)) {
            best = &timer;
            next = id;
        }
    }
    return next;
}

void VirtualScheduler::advance(qint64 ms)
{
    if (m_advancing) {
        ADD_FAILURE() << "VirtualScheduler::advance called from inside a timer callback";
        return;
    }
    m_advancing = true;
    const qint64 target = m_monotonicMs + std::max<qint64>(ms, 0);
    int callbacks = 0;
    while (const std::optional<TimerId> id = nextDueBy(target)) {
        if (++callbacks > kMaxCallbacksPerAdvance) {
            ADD_FAILURE() << "VirtualScheduler: timers keep falling due; stopped after " << kMaxCallbacksPerAdvance
                          << " callbacks";
            break;
        }
        auto it = m_timers.find(*id);
        // The wall clock moves by the same step instead of being set, which keeps any offset made
        // by setNow().
        m_nowMs += it->second.dueMs - m_monotonicMs;
        m_monotonicMs = it->second.dueMs;
        if (it->second.contextGone()) {
            m_timers.erase(it);
            continue;
        }
        // The callback may cancel or schedule timers, so it runs from a copy.
        std::function<void()> callback = it->second.callback;
        // The timer is rearmed or erased before its callback runs, so a callback can cancel its
        // own repetition. The next due time counts from the last one: with an interval of 100,
        // advance(250) runs it at 100 and 200 and leaves it due in 50. The fresh order number puts
        // it behind timers already waiting for the same instant.
        if (it->second.intervalMs > 0) {
            it->second.dueMs += it->second.intervalMs;
            it->second.order = m_nextOrder++;
        } else {
            m_timers.erase(it);
        }
        callback();
    }
    // Covers the rest of the span after the last timer, or all of it when none fell due.
    m_nowMs += target - m_monotonicMs;
    m_monotonicMs = target;
    m_advancing = false;
}

ScopedScheduler::ScopedScheduler()
    : m_previous(&Scheduler::shared())
{
    Scheduler::setShared(&m_scheduler);
}

ScopedScheduler::~ScopedScheduler()
{
    // Runs before m_scheduler is destroyed, so the shared pointer does not outlive it; nested
    // scopes must end in reverse order.
    Scheduler::setShared(m_previous);
}
