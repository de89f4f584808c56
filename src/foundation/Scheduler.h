#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <functional>

// Every timer, delay and "later on the main queue" of the program goes through a Scheduler,
// so that tests can run minutes of timers in microseconds (VirtualScheduler in tests/support).
//
// Callbacks run on the main thread. A `context` object ends the timer when it is destroyed,
// which is how timers hold their owner weakly.
class Scheduler {
public:
    using TimerId = quint64;

    virtual ~Scheduler() = default;

    // The process-wide scheduler: the real one unless a test installed another.
    static Scheduler& shared();
    // Installs `scheduler` as shared() (tests); nullptr restores the real one.
    static void setShared(Scheduler* scheduler);

    virtual QDateTime now() const = 0;
    // Milliseconds of a monotonic clock, for measuring durations.
    virtual qint64 monotonicMs() const = 0;

    // Runs `callback` once after `delayMs` (0 = on a later turn of the event loop).
    virtual TimerId schedule(qint64 delayMs, QObject* context, std::function<void()> callback) = 0;
    // Runs `callback` every `intervalMs` until cancelled or the context is destroyed.
    virtual TimerId repeat(qint64 intervalMs, QObject* context, std::function<void()> callback) = 0;
    // Stops a pending timer; unknown or finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isActive(TimerId id) const = 0;

    // "Later on the main queue": runs on a later turn of the event loop.
    TimerId later(QObject* context, std::function<void()> callback) { return schedule(0, context, std::move(callback)); }

    // co_await Scheduler::shared().sleep(ms): resumes after `delayMs` on the main thread.
    struct SleepAwaiter {
        Scheduler* scheduler;
        qint64 delayMs;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            scheduler->schedule(delayMs, nullptr, [handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    SleepAwaiter sleep(qint64 delayMs) { return SleepAwaiter{this, delayMs}; }
};

// Real time, on QTimer.
class RealScheduler final : public Scheduler {
public:
    RealScheduler() = default;
    ~RealScheduler() override;
    QDateTime now() const override;
    qint64 monotonicMs() const override;
    TimerId schedule(qint64 delayMs, QObject* context, std::function<void()> callback) override;
    TimerId repeat(qint64 intervalMs, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;
    bool isActive(TimerId id) const override;

private:
    TimerId start(qint64 intervalMs, bool repeating, QObject* context, std::function<void()> callback);
    bool claimFiring(TimerId id, bool repeating);

    // A timer is pending while its id is here; timers may be scheduled and cancelled from
    // any thread, but their QTimer lives and fires on the main thread.
    mutable QMutex m_mutex;
    QHash<TimerId, QPointer<class QTimer>> m_timers;
    TimerId m_next = 1;
};
