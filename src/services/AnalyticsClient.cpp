/*
 * Collects analytics events in memory and delivers them in batches with at most one request under
 * way. enqueue() stamps each event with the identity of that moment and a rising sequence number,
 * then calls flush() once enough are waiting; flush() starts send() unless one is running. Events
 * stay in m_queue during the request and are removed only when the service has settled them, so a
 * failed batch needs no separate retry list. batchEnded ties send() to flushBeforeQuit(), which
 * waits for each batch in an event loop of its own.
 */
#include "services/AnalyticsClient.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUuid>
#include <algorithm>

#include "app/Configuration.h"
#include "foundation/Gzip.h"
#include "foundation/Text.h"
#include "services/CappedReply.h"

namespace {

// Events per request: a queue that filled up while offline goes out in several requests.
constexpr qsizetype maximumBatchSize = 100;
// The service answers a batch with a status and a few bytes; a batch not answered within a
// minute is tried again with the next flush. No redirects: one would carry the key and the
// events to whatever host it names.
constexpr CappedReply::Limits batchLimits{64 * 1024, 60000};

QString newAnonymousId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString now()
{
    // The scheduler's clock stamps both the events and the batch's "sent_at", so the two times can
    // be compared.
    return Text::formatIso8601(Scheduler::shared().now());
}

// Whether the service is done with a batch: taken, or refused for good (a client error other
// than "not now"); anything else is tried again.
bool isSettled(int status)
{
    // A transfer without a status arrives here as 0 and, like a 3xx or a 503, stays queued. A 400
    // counts as settled: the same batch would be refused again and would block the events behind
    // it.
    if (status >= 200 && status < 300)
        return true;
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

} // namespace

AnalyticsClient::AnalyticsClient(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent), m_network(network), m_distinctId(newAnonymousId())
{
}

void AnalyticsClient::setup(const Settings& settings)
{
    m_settings = settings;
    m_started = true;
    // A second setup() would otherwise leave the earlier timer running beside the new one.
    Scheduler::shared().cancel(m_flushTimer);
    m_flushTimer = Scheduler::shared().repeat(m_settings.flushIntervalMs, this, [this] { flush(); });
    // capture() ends in enqueue(), which does the flushAt check itself. Only without that event
    // must the events queued before setup() be checked here.
    if (m_settings.captureApplicationLifecycleEvents)
        capture(QStringLiteral("Application Opened"), {});
    else if (m_queue.size() >= m_settings.flushAt)
        flush();
}

void AnalyticsClient::capture(const QString& event, const QVariantMap& properties)
{
    // The profile flag is inserted after the caller's properties, so it replaces a value they hold
    // under the same key.
    QJsonObject withProfile = QJsonObject::fromVariantMap(properties);
    if (m_settings.identifiedPersonProfilesOnly && !m_identified)
        withProfile.insert(QStringLiteral("$process_person_profile"), false);
    enqueue(event, withProfile);
}

void AnalyticsClient::identify(const QString& distinctId, const QVariantMap& personProperties)
{
    const QString previous = m_distinctId;
    // The id changes before enqueue() reads it, so the $identify event already belongs to the new
    // id. The old id is sent along only when it differs.
    m_distinctId = distinctId;
    m_identified = true;
    QJsonObject properties{{QStringLiteral("$set"), QJsonObject::fromVariantMap(personProperties)}};
    if (previous != distinctId)
        properties.insert(QStringLiteral("$anon_distinct_id"), previous);
    enqueue(QStringLiteral("$identify"), properties);
}

void AnalyticsClient::reset()
{
    // Events already queued keep the id they were built with; only later ones carry the new one.
    m_distinctId = newAnonymousId();
    m_identified = false;
}

void AnalyticsClient::enqueue(const QString& event, QJsonObject properties)
{
    const QJsonObject entry{
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("timestamp"), now()},
        {QStringLiteral("properties"), properties},
    };
    // Room is made before the append: with a limit of 1000 and 1000 queued, one event goes and the
    // new one brings the count back to 1000. A limit of 0 or less counts as 1, as otherwise the
    // loop would go on removing from an empty queue.
    while (m_queue.size() >= std::max(1, m_settings.maxQueueSize))
        m_queue.removeFirst();
    m_queue.append({m_nextSequence++, entry});
    if (m_started && m_queue.size() >= m_settings.flushAt)
        flush();
}

QList<QJsonObject> AnalyticsClient::queuedEvents() const
{
    QList<QJsonObject> events;
    for (const Queued& queued : m_queue)
        events.append(queued.event);
    return events;
}

void AnalyticsClient::flush()
{
    if (m_started && !m_sending && !m_queue.isEmpty())
        send();
}

void AnalyticsClient::flushBeforeQuit(qint64 waitMs)
{
    Scheduler& scheduler = Scheduler::shared();
    const qint64 end = scheduler.monotonicMs() + waitMs;
    while (m_started && !m_queue.isEmpty() && scheduler.monotonicMs() < end) {
        // The size before the round shows whether the batch was taken. If a request is already
        // out, flush() does nothing and this round waits for that one.
        const qsizetype before = m_queue.size();
        flush();
        // With no request under way no batchEnded would come, and the wait would last until the
        // time limit.
        if (!m_sending)
            return;
        QEventLoop loop;
        connect(this, &AnalyticsClient::batchEnded, &loop, &QEventLoop::quit);
        scheduler.schedule(end - scheduler.monotonicMs(), &loop, [&loop] { loop.quit(); });
        loop.exec();
        // batchEnded is emitted before send() removes the batch, but quit() takes effect only when
        // control is back in the event loop, so the removal is already visible here. A queue that
        // has not shrunk means a failed delivery, and trying on would only delay the exit.
        if (m_queue.size() >= before)
            return;
    }
}

QJsonObject AnalyticsClient::batchBody(qsizetype count) const
{
    QJsonArray batch;
    for (qsizetype i = 0; i < count; ++i)
        batch.append(m_queue.at(i).event);
    return {
        {QStringLiteral("api_key"), m_settings.apiKey},
        {QStringLiteral("batch"), batch},
        {QStringLiteral("sent_at"), now()},
    };
}

QCoro::Task<> AnalyticsClient::send()
{
    // The queue must not be empty, since the last event of the batch is looked up by index;
    // flush() checks that.
    m_sending = true;
    const qsizetype count = std::min(m_queue.size(), maximumBatchSize);
    const quint64 lastSent = m_queue.at(count - 1).sequence;
    QNetworkRequest request(Configuration::address(m_settings.host, QStringLiteral("/batch/")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Content-Encoding", "gzip");
    const QByteArray body = Gzip::compress(QJsonDocument(batchBody(count)).toJson(QJsonDocument::Compact));

    CappedReply::prepare(request, batchLimits);

    // The client may be destroyed while the request is out. After the wait only locals are used
    // until this pointer has been checked.
    QPointer<AnalyticsClient> self(this);
    QNetworkReply* reply = m_network.post(request, body);
    const CappedReply::Transfer transfer = co_await CappedReply::read(reply, batchLimits);
    reply->deleteLater();
    if (!self)
        co_return;
    m_sending = false;
    emit batchEnded();
    if (transfer.failure || !isSettled(transfer.statusCode.value_or(0)))
        co_return;
    // Events may have given way to newer ones while the batch was out: remove by sequence.
    m_queue.removeIf([lastSent](const Queued& queued) { return queued.sequence <= lastSent; });
    // With flushAt 20, a queue of 250 goes out as 100, 100 and 50 without waiting for the timer.
    // Of 110 events the last 10 wait for the next flush.
    if (m_queue.size() >= m_settings.flushAt)
        flush();
}
