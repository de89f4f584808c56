#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/FreedMemory.h"
#include "foundation/OffMainThread.h"
#include "foundation/Scheduler.h"

// A backend reply's body read where it keeps no frame waiting: a library page of long texts would
// stall the window for as long as it takes to read.
namespace ReplyBody {

// A body this small reads in well under a millisecond, less than a worker thread costs.
constexpr qsizetype mainThreadLimit = 64 * 1024;

// Reading a body this large leaves the worker's heap holding the freed document, about twice the
// body's size: given back once the reply is done with.
constexpr qsizetype releaseMemoryAfterBytes = 1024 * 1024;

// `body` read by `decode`: at once when small, else on a worker thread while the main thread goes
// on. The caller keeps its turn meanwhile, so replies are read one at a time and their results
// handed on in the order the replies are handled.
template <typename Result>
QCoro::Task<Result> read(QByteArray body, Result (*decode)(const QByteArray&))
{
    if (body.size() <= mainThreadLimit)
        co_return decode(body);
    std::function<Result()> work = [body, decode] { return decode(body); };
    Result result = co_await offMainThread(std::move(work));
    if (body.size() >= releaseMemoryAfterBytes)
        Scheduler::shared().later(QCoreApplication::instance(), &FreedMemory::release);
    co_return result;
}

// The body as text, or nothing when it is not UTF-8.
std::optional<QString> utf8Text(const QByteArray& body);

// What the log shows of a failed reply's body of `bodySize` bytes, from `head`, its first bytes
// (the whole body, or as much as a line needs): its text cut to a line's length, or nothing when
// it is not UTF-8.
std::optional<QString> errorExcerpt(const QByteArray& head, qint64 bodySize);

// What the log shows of the reply to a fetched page: its first 500 characters and "...".
std::optional<QString> fetchedExcerpt(const QByteArray& body);

} // namespace ReplyBody
