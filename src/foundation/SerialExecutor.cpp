/*
 * Passes a single turn among coroutines. Asking takes a free turn at once and otherwise queues the
 * coroutine's handle; releasing resumes the first waiter through the Scheduler, or frees the turn
 * when nobody waits. There is no lock, so all of this must stay on one thread.
 */
#include "foundation/SerialExecutor.h"

#include "foundation/Scheduler.h"

SerialExecutor::Turn& SerialExecutor::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_executor = std::exchange(other.m_executor, nullptr);
    }
    return *this;
}

void SerialExecutor::Turn::release()
{
    if (SerialExecutor* executor = std::exchange(m_executor, nullptr))
        executor->handOn();
}

QCoro::Task<> SerialExecutor::Turn::during(QCoro::Task<> waiting)
{
    // Kept because release() clears `m_executor`; the turn must be held on entry, or this is null.
    SerialExecutor* executor = m_executor;
    release();
    std::exception_ptr failure;
    try {
        co_await std::move(waiting);
    } catch (...) {
        // Stored rather than handled here, since a catch block may not contain co_await and the
        // turn is retaken first.
        failure = std::current_exception();
    }
    *this = co_await executor->turn();
    if (failure)
        std::rethrow_exception(failure);
}

SerialExecutor::TurnAwaiter SerialExecutor::turn()
{
    return TurnAwaiter{this};
}

bool SerialExecutor::TurnAwaiter::await_ready() const noexcept
{
    if (executor->m_held)
        return false;
    executor->m_held = true;
    return true;
}

void SerialExecutor::TurnAwaiter::await_suspend(std::coroutine_handle<> waiter)
{
    executor->m_waiting.enqueue(waiter);
}

void SerialExecutor::handOn()
{
    if (m_waiting.isEmpty()) {
        m_held = false;
        return;
    }
    // The executor stays held: the turn passes straight to the first waiter.
    const std::coroutine_handle<> next = m_waiting.dequeue();
    Scheduler::shared().later(nullptr, [next] { next.resume(); });
}
