#pragma once

#include <QCoreApplication>
#include <QThread>
#include <utility>

// Runs `work` on the main thread and waits for it; at once when called there.
template <typename Work>
void runOnMainThread(Work&& work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}
