#include "services/CappedReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <functional>
#include <qcoro/qcoronetworkreply.h>

#include "foundation/FreedMemory.h"
#include "foundation/OffMainThread.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"

namespace {

// How far Qt reads ahead of the client: past the cap, at most this much more is taken in.
constexpr qint64 readAheadBytes = 256 * 1024;

std::optional<qint64> declaredLength(const QNetworkReply& reply)
{
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? std::optional(length.toLongLong()) : std::nullopt;
}

// A reply to HEAD, and one of status 1xx, 204 or 304, has no body whatever length it announces.
bool carriesBody(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply.operation() != QNetworkAccessManager::HeadOperation && status >= 200 && status != 204
        && status != 304;
}

// Whether `limits` keep only the head of `reply`'s body, for the log: its status is a failure.
bool keepsErrorHead(const QNetworkReply& reply, const CappedReply::Limits& limits)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return limits.errorBodyBytes && status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
}

// The most body bytes kept of `reply` by `limits`: a failed reply's body serves only the log.
qint64 keptBytesOf(const QNetworkReply& reply, const CappedReply::Limits& limits)
{
    return keepsErrorHead(reply, limits) ? *limits.errorBodyBytes : limits.maxBodyBytes;
}

// A body up to this size is joined, or freed, on the main thread in well under a millisecond;
// a larger one would be copied, or handed back to the system, page by page while the window waits.
constexpr qint64 mainThreadBytes = 1024 * 1024;

// The pieces of a body as one: the first piece itself when it is the only one; joined on a worker
// when large.
QCoro::Task<QByteArray> joined(QByteArrayList pieces, qint64 size)
{
    if (pieces.size() == 1)
        co_return pieces.takeFirst();
    if (size <= mainThreadBytes)
        co_return pieces.join();
    // The pieces go with the work, and are freed where it runs.
    std::function<QByteArray()> join = [pieces = std::move(pieces)]() mutable {
        const QByteArray whole = pieces.join();
        pieces.clear();
        return whole;
    };
    co_return co_await offMainThread(std::move(join));
}

} // namespace

std::optional<TransportError> CappedReply::failureOf(const QNetworkReply& reply, qint64 bodyBytes)
{
    const bool hasStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (TransportError::isTransportFailure(reply.error()) || (!hasStatus && reply.error() != QNetworkReply::NoError))
        return TransportError(reply.error(), reply.errorString());
    const std::optional<qint64> declared = declaredLength(reply);
    if (declared && bodyBytes < *declared && carriesBody(reply))
        return TransportError::brokenOff(bodyBytes, *declared);
    return std::nullopt;
}

void CappedReply::prepare(QNetworkRequest& request, const Limits& limits)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (limits.deadlineMs > 0)
        request.setTransferTimeout(int(limits.deadlineMs));
}

void CappedReply::holdBack(QNetworkReply* reply)
{
    // Qt passes the limit on only once the transfer is set up: a request with a body is set up
    // on the next turn of the event loop, so the limit is given again then.
    reply->setReadBufferSize(readAheadBytes);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(readAheadBytes); }, Qt::QueuedConnection);
}

QCoro::Task<CappedReply::Transfer> CappedReply::read(QNetworkReply* reply, Limits limits)
{
    holdBack(reply);
    Transfer transfer;
    // The body as it arrives, piece by piece: one buffer grown to tens of megabytes would be copied
    // whole each time it outgrew itself, on the main thread.
    QByteArrayList pieces;
    qint64 received = 0;
    qint64 kept = 0;
    // An error reply whose body passes the cap: its status stands, with its size as far as known.
    std::optional<qint64> cutErrorBody;
    // Takes what has arrived, or aborts once the reply says or shows it is too large. Nothing is
    // touched after abort(): the transfer ends inside it.
    const auto take = [reply, &limits, &transfer, &pieces, &received, &kept, &cutErrorBody] {
        if (transfer.failure || cutErrorBody || !reply->isOpen())
            return;
        const std::optional<qint64> declared = declaredLength(*reply);
        const bool errorHead = keepsErrorHead(*reply, limits);
        const bool announcedTooLarge = declared && *declared > limits.maxBodyBytes;
        if ((announcedTooLarge && !errorHead) || received + reply->bytesAvailable() > limits.maxBodyBytes) {
            // The rest of an error body would only be dropped: the reply is whole as far as its
            // status goes.
            if (errorHead)
                cutErrorBody = declared.value_or(received + reply->bytesAvailable());
            else
                transfer.failure = TransportError::tooLarge(limits.maxBodyBytes, declared);
            reply->abort();
            return;
        }
        QByteArray piece = reply->readAll();
        received += piece.size();
        const qint64 room = keptBytesOf(*reply, limits) - kept;
        if (piece.size() > room)
            piece = piece.left(std::max<qint64>(room, 0));
        kept += piece.size();
        if (!piece.isEmpty())
            pieces.append(std::move(piece));
        // An error body announced past the cap is read for the head the log shows, and no further.
        if (errorHead && announcedTooLarge && kept >= *limits.errorBodyBytes) {
            cutErrorBody = *declared;
            reply->abort();
        }
    };
    bool timedOut = false;
    // The deadline ends with this read, through its context: the scheduler that was shared when the
    // request left may be gone by the time the reply comes back (a test's, replaced by the next).
    QObject deadlineContext;
    if (limits.deadlineMs > 0)
        Scheduler::shared().schedule(limits.deadlineMs, &deadlineContext, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
    const QMetaObject::Connection arriving = QObject::connect(reply, &QNetworkReply::readyRead, take);
    const QMetaObject::Connection announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, take);
    take();
    co_await reply;
    QObject::disconnect(arriving);
    QObject::disconnect(announced);
    take();

    if (timedOut)
        transfer.failure = TransportError::timedOut();
    else if (!transfer.failure && !cutErrorBody)
        transfer.failure = failureOf(*reply, received);
    if (transfer.failure) {
        if (kept > mainThreadBytes)
            FreedMemory::releaseElsewhere(std::move(pieces));
        co_return transfer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        transfer.statusCode = status.toInt();
    transfer.bodySize = cutErrorBody.value_or(received);
    transfer.body = co_await joined(std::move(pieces), kept);
    co_return transfer;
}

QString CappedReply::excerpt(const QString& text, qsizetype bodyBytes, qsizetype maxCharacters)
{
    const QString shown = Text::prefix(text, maxCharacters);
    if (shown.size() == text.size() && text.toUtf8().size() >= bodyBytes)
        return text;
    return shown + QStringLiteral("… (%1 bytes)").arg(bodyBytes);
}
