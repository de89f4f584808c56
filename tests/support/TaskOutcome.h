#pragma once

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <variant>

// How a coroutine ended: its value, or the exception it threw.
template <typename T>
struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    bool succeeded() const { return finished && !error; }
    // The thrown exception as an E, when it was one.
    template <typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& thrown) {
            return thrown;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {

template <typename T>
struct TaskRun {
    TaskOutcome<T> outcome;
    QEventLoop loop;
};

template <typename T>
QCoro::Task<> runToEnd(QCoro::Task<T> task, std::shared_ptr<TaskRun<T>> run)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            run->outcome.value.emplace();
        } else {
            run->outcome.value = co_await task;
        }
    } catch (...) {
        run->outcome.error = std::current_exception();
    }
    run->outcome.finished = true;
    run->loop.quit();
}

} // namespace detail

// Runs `task` to its end in a nested event loop (network replies and queued calls are delivered
// meanwhile) and returns how it ended. Fails the test when it has not ended within 10 s.
template <typename T>
TaskOutcome<T> finish(QCoro::Task<T> task)
{
    auto run = std::make_shared<detail::TaskRun<T>>();
    detail::runToEnd(std::move(task), run);
    if (!run->outcome.finished) {
        QTimer::singleShot(10000, &run->loop, &QEventLoop::quit);
        run->loop.exec();
    }
    EXPECT_TRUE(run->outcome.finished) << "The task did not end within 10 s";
    return run->outcome;
}
