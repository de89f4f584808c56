#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <memory>

#include "foundation/Scheduler.h"

// Runs the event loop until `task` ends or `waitMs` of the scheduler's time have passed, and says
// whether it ended. For the last work of a quitting process, which has no later turn of the loop
// to finish it in; a task still running at the deadline goes on without anyone waiting.
inline bool waitForTask(QCoro::Task<> task, qint64 waitMs)
{
    auto ended = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    auto continuation = task.then([ended, waiting] {
        *ended = true;
        if (waiting)
            waiting->quit();
    });
    if (*ended)
        return true;
    Scheduler::shared().schedule(waitMs, &loop, [&loop] { loop.quit(); });
    loop.exec();
    return *ended;
}
