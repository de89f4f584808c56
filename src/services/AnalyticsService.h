#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QVariantMap>

// Product analytics. For now it keeps the events it is asked to send in memory; the batching
// client that ships them arrives with the sign-in session.
class AnalyticsService : public QObject {
    Q_OBJECT

public:
    static AnalyticsService& shared();
    using QObject::QObject;

    void setup();
    void capture(const QString& event, const QVariantMap& properties = {});

    bool isConfigured() const { return m_configured; }
    const QList<QPair<QString, QVariantMap>>& capturedEvents() const { return m_events; }

private:
    bool m_configured = false;
    QList<QPair<QString, QVariantMap>> m_events;
};
