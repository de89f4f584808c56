#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <optional>

#include "services/AnalyticsClient.h"

class QNetworkAccessManager;

// The one place that talks to the analytics client: set-up at launch, the signed-in user's
// identity, named events, the standard error event, and forgetting the identity at sign-out.
// Every event carries "platform": "linux".
class AnalyticsService : public QObject {
    Q_OBJECT

public:
    static AnalyticsService& shared();

    // What the error event tells of an error.
    struct ErrorDetails {
        QString description; // the text the user sees
        QString type;        // the name of the error's type
        std::optional<QString> domain;
        std::optional<qint64> code;
    };

    AnalyticsService(QNetworkAccessManager& network, QString apiKey, QUrl host, QObject* parent = nullptr);

    // Configures and starts the client; only the first call does anything.
    void setup();
    bool isInitialized() const { return m_isInitialized; }

    void identify(const QString& userId, const std::optional<QString>& email);
    // Sends `event`; "platform" overrides a caller's value of that key.
    void capture(const QString& event, const QVariantMap& properties = {});
    // Sends "app_error" about `error`, which happened during `context`.
    void captureError(const ErrorDetails& error, const QString& context, const QVariantMap& properties = {});
    void reset();
    // At quit: what is still queued goes out, waiting about a second at most.
    void flushBeforeQuit();

    AnalyticsClient& client() { return m_client; }

private:
    QString m_apiKey;
    QUrl m_host;
    bool m_isInitialized = false;
    AnalyticsClient m_client;
};
