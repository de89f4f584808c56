#pragma once

#include <QDateTime>
#include <QPointer>
#include <map>
#include <optional>

#include "foundation/Scheduler.h"

// A scheduler whose clock moves only when a test says so. Timers run inside advance(), in the
// order they fall due (equal times in the order they were scheduled), each with now() set to
// its due time; timers that callbacks schedule run too when they fall due within the span.
class VirtualScheduler final : public Scheduler {
public:
    // 2026-01-01T12:00:00Z, the start of every test's clock.
    static QDateTime defaultStart();

    VirtualScheduler();

    QDateTime now() const override;
    qint64 monotonicMs() const override { return m_monotonicMs; }
    TimerId schedule(qint64 delayMs, QObject* context, std::function<void()> callback) override;
    TimerId repeat(qint64 intervalMs, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

    // Sets the wall clock (the monotonic clock does not jump).
    void setNow(const QDateTime& now);
    // Moves time forward by `ms`, running every timer that falls due on the way.
    void advance(qint64 ms);
    // Runs what is due now, such as "later" callbacks.
    void runPending() { advance(0); }
    // Timers still waiting (those whose context is gone are not counted).
    int pendingCount() const;
    // Milliseconds until the next timer falls due, if any.
    std::optional<qint64> msUntilNext() const;

private:
    struct Timer {
        qint64 dueMs;
        quint64 order;
        qint64 intervalMs; // 0 for single-shot
        bool hasContext;
        QPointer<QObject> context;
        std::function<void()> callback;
        bool contextGone() const { return hasContext && !context; }
    };
    TimerId add(qint64 delayMs, qint64 intervalMs, QObject* context, std::function<void()> callback);
    std::optional<TimerId> nextDueBy(qint64 limitMs) const;

    qint64 m_nowMs;       // wall clock, ms since the epoch
    qint64 m_monotonicMs; // monotonic clock
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextId = 1;
    quint64 m_nextOrder = 1;
    bool m_advancing = false;
};

// Installs a VirtualScheduler as Scheduler::shared() for its lifetime.
class ScopedScheduler {
public:
    ScopedScheduler();
    ~ScopedScheduler();
    ScopedScheduler(const ScopedScheduler&) = delete;
    ScopedScheduler& operator=(const ScopedScheduler&) = delete;

    VirtualScheduler& operator*() { return m_scheduler; }
    VirtualScheduler* operator->() { return &m_scheduler; }

private:
    VirtualScheduler m_scheduler;
    Scheduler* m_previous;
};
