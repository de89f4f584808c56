#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "foundation/Scheduler.h"

class QNetworkAccessManager;

// Our own client of the product-analytics service. Events wait in a queue of at most
// `maxQueueSize` (the oldest give way to new ones) and go out as gzip-compressed JSON batches to
// the host's "/batch/" as soon as `flushAt` are queued and at least every `flushIntervalMs`.
// A batch that cannot be delivered stays queued for the next try; nothing waits for the network.
// Calls made before setup() are queued and sent once it has run.
class AnalyticsClient : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString apiKey;
        QUrl host;
        // "Application Opened" when the client starts. (It never captures screen views.)
        bool captureApplicationLifecycleEvents = false;
        int flushAt = 20;
        qint64 flushIntervalMs = 30000;
        int maxQueueSize = 1000;
        // Events of anonymous users ask the service not to build a person profile.
        bool identifiedPersonProfilesOnly = false;
    };

    explicit AnalyticsClient(QNetworkAccessManager& network, QObject* parent = nullptr);

    void setup(const Settings& settings);
    void capture(const QString& event, const QVariantMap& properties);
    // Later events belong to `distinctId`; the service links it to the anonymous id used so far.
    void identify(const QString& distinctId, const QVariantMap& personProperties);
    // Later events are anonymous again, under a new anonymous id.
    void reset();
    // Sends what is queued now (one batch at a time).
    void flush();
    // At quit, when no later flush will come: sends the queue batch after batch and waits for
    // the deliveries, for at most `waitMs`; it stops early when a batch is not delivered.
    void flushBeforeQuit(qint64 waitMs);

    QString distinctId() const { return m_distinctId; }
    bool isIdentified() const { return m_identified; }
    // Events not yet delivered, oldest first.
    QList<QJsonObject> queuedEvents() const;

signals:
    // A batch came back, delivered or not.
    void batchEnded();

private:
    struct Queued {
        quint64 sequence;
        QJsonObject event;
    };

    void enqueue(const QString& event, QJsonObject properties);
    QCoro::Task<> send();
    QJsonObject batchBody(qsizetype count) const;

    QNetworkAccessManager& m_network;
    Settings m_settings;
    bool m_started = false;
    bool m_sending = false;
    Scheduler::TimerId m_flushTimer = 0;
    QString m_distinctId;
    bool m_identified = false;
    QList<Queued> m_queue;
    quint64 m_nextSequence = 1;
};
