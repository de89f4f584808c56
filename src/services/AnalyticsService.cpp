/*
 * Adds the application's own facts to analytics events and passes them to the client it owns.
 * setup() starts that client with fixed settings; identify(), capture() and captureError() build a
 * property map, add platform or version details and hand it on. Calls made before setup() are not
 * lost, as the client queues them.
 */
#include "services/AnalyticsService.h"

#include <QCoreApplication>
#include <QSysInfo>

#include "foundation/Log.h"

namespace {

const QString tag = QStringLiteral("Analytics");
const QString platform = QStringLiteral("linux");

QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // An unset version is reported as "unknown", so the property is never empty.
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

} // namespace

// Nothing is sent from here: the client holds its events back until setup() has started it.
AnalyticsService::AnalyticsService(QNetworkAccessManager& network, QString apiKey, QUrl host, QObject* parent)
    : QObject(parent), m_apiKey(std::move(apiKey)), m_host(std::move(host)), m_client(network)
{
}

void AnalyticsService::setup()
{
    // Running the client's setup twice would record a second "Application Opened".
    if (m_isInitialized)
        return;
    AnalyticsClient::Settings settings;
    settings.apiKey = m_apiKey;
    settings.host = m_host;
    settings.captureApplicationLifecycleEvents = true;
    // These three values equal the defaults in Settings; the two flags are what differs from them.
    settings.flushAt = 20;
    settings.flushIntervalMs = 30000;
    settings.maxQueueSize = 1000;
    settings.identifiedPersonProfilesOnly = true;
    m_client.setup(settings);
    m_isInitialized = true;
    Log::line(tag, QStringLiteral("Analytics client initialized"));
}

void AnalyticsService::identify(const QString& userId, const std::optional<QString>& email)
{
    QVariantMap person;
    // Without an address the key is left out altogether, not sent as an empty text.
    if (email)
        person.insert(QStringLiteral("email"), *email);
    person.insert(QStringLiteral("platform"), platform);
    person.insert(QStringLiteral("app_version"), appVersion());
    m_client.identify(userId, person);
    Log::line(tag, QStringLiteral("Identified user: ") + userId);
}

void AnalyticsService::capture(const QString& event, const QVariantMap& properties)
{
    QVariantMap withPlatform = properties;
    withPlatform.insert(QStringLiteral("platform"), platform);
    m_client.capture(event, withPlatform);
}

void AnalyticsService::captureError(const ErrorDetails& error, const QString& context, const QVariantMap& properties)
{
    // The caller's properties go in first, so the fixed keys below replace equal ones.
    // "error_domain" and "error_code" are written only when the error has them; otherwise a
    // caller's value under those keys remains.
    QVariantMap details = properties;
    details.insert(QStringLiteral("platform"), platform);
    details.insert(QStringLiteral("context"), context);
    details.insert(QStringLiteral("error_message"), error.description);
    details.insert(QStringLiteral("error_type"), error.type);
    details.insert(QStringLiteral("app_version"), appVersion());
    // There is no build number apart from the version.
    details.insert(QStringLiteral("build_number"), QStringLiteral("unknown"));
    // The key is the one the analytics dashboards know; the value is this system's name and version.
    details.insert(QStringLiteral("macos_version"), QSysInfo::prettyProductName());
    if (error.domain)
        details.insert(QStringLiteral("error_domain"), *error.domain);
    if (error.code)
        details.insert(QStringLiteral("error_code"), *error.code);
    m_client.capture(QStringLiteral("app_error"), details);
    Log::line(tag, QStringLiteral("Captured error: %1 - %2").arg(context, error.description));
}

void AnalyticsService::flushBeforeQuit()
{
    // The limit is in milliseconds. The client waits in a nested event loop, so timers and other
    // events of this thread are still handled meanwhile.
    m_client.flushBeforeQuit(1000);
}

void AnalyticsService::reset()
{
    // Only the identity changes: the client stays started, and events still queued go out under
    // the id they were recorded with.
    m_client.reset();
    Log::line(tag, QStringLiteral("Reset user identity"));
}
