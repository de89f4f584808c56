#pragma once

#include <QQueue>
#include <coroutine>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

// Runs the steps of several coroutines one at a time, on the main thread: a coroutine works only
// while it holds its turn, and gives the turn up while it waits, so that the waits of many calls
// overlap while their steps never do.
//
//   SerialExecutor::Turn turn = co_await executor.turn();
//   ...steps...
//   const Reply reply = co_await turn.during(send(request)); // others take turns meanwhile
//   ...steps...
//
// Coroutines that ask for a turn while another holds it get theirs in the order they asked, each
// on a later turn of the event loop (never inside the code that gave the turn up).
class SerialExecutor {
    struct TurnAwaiter;

public:
    class Turn {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept : m_executor(std::exchange(other.m_executor, nullptr)) {}
        Turn& operator=(Turn&& other) noexcept;
        ~Turn() { release(); }

        bool isHeld() const { return m_executor != nullptr; }
        // Gives the turn up early; nothing when it is not held.
        void release();

        // Gives the turn up while `waiting` runs, and takes a turn again before handing on its
        // result or rethrowing its exception. `waiting` must not itself need a turn of this
        // executor (it has already started).
        template <typename T>
            requires(!std::is_void_v<T>)
        QCoro::Task<T> during(QCoro::Task<T> waiting);
        QCoro::Task<> during(QCoro::Task<> waiting);

    private:
        friend struct SerialExecutor::TurnAwaiter;
        explicit Turn(SerialExecutor* executor) : m_executor(executor) {}

        SerialExecutor* m_executor = nullptr;
    };

    SerialExecutor() = default;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // co_await: the caller's turn, at once when nobody holds one.
    TurnAwaiter turn();
    // Coroutines waiting for a turn.
    qsizetype waitingCount() const { return m_waiting.size(); }

private:
    struct TurnAwaiter {
        SerialExecutor* executor;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        Turn await_resume() const noexcept { return Turn(executor); }
    };

    void handOn();

    bool m_held = false;
    QQueue<std::coroutine_handle<>> m_waiting;
};

template <typename T>
    requires(!std::is_void_v<T>)
QCoro::Task<T> SerialExecutor::Turn::during(QCoro::Task<T> waiting)
{
    SerialExecutor* executor = m_executor;
    release();
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        value.emplace(co_await std::move(waiting));
    } catch (...) {
        failure = std::current_exception();
    }
    *this = co_await executor->turn();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}
