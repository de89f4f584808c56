#include "services/AnalyticsService.h"

void AnalyticsService::setup()
{
    m_configured = true;
}

void AnalyticsService::capture(const QString& event, const QVariantMap& properties)
{
    QVariantMap withPlatform = properties;
    withPlatform.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    m_events.append({event, withPlatform});
}
