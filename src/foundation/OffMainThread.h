#pragma once

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace OffMainThreadDetail {

// Resumes the caller once `watcher` has finished, straight from the signal: no nested task of
// QCoro's that the caller would destroy before it has returned. The caller may end inside that
// signal, so the watcher is deleted on a later turn, never under its own feet.
template <typename T>
struct Finished {
    QFutureWatcher<T>* watcher;

    bool await_ready() const noexcept { return watcher->isFinished(); }
    void await_suspend(std::coroutine_handle<> caller)
    {
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [caller] { caller.resume(); },
                         Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace OffMainThreadDetail

// Runs `work` on Qt's thread pool and resumes the caller on the main thread with its result, so
// that reading or copying tens of megabytes never stalls the event loop. Pass `work` as a named
// std::function: g++ 12 destroys the captures of a lambda written inside a co_await expression twice.
template <typename T>
QCoro::Task<T> offMainThread(std::function<T()> work)
{
    std::unique_ptr<QFutureWatcher<T>, void (*)(QFutureWatcher<T>*)> watcher(
        new QFutureWatcher<T>(), [](QFutureWatcher<T>* finished) { finished->deleteLater(); });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
    co_await OffMainThreadDetail::Finished<T>{watcher.get()};
    co_return watcher->result();
}
