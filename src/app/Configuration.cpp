/*
 * Resolves the program's service addresses and keys on each call, so nothing is cached here and a
 * changed environment variable shows at the next read. Most values go through one helper that
 * falls back to a built-in text; the update feed has no fallback and the support address no
 * override.
 */
#include "app/Configuration.h"

#include <QtGlobal>

namespace {

// A placeholder of the shape of the hosted-auth service's anonymous key: a signed token of three
// base64url parts, 208 characters. It grants nothing; a deployment supplies its own.
const char* const builtInAuthKey = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
                                   "eyJpc3MiOiJrZWx2b3JhIiwicmVmIjoia2Vsdm9yYS1wbGFjZWhvbGRlcjAwIiwicm9sZSI6ImFub24iLCJ"
                                   "pYXQiOjE3NjcyMjU2MDAsImV4cCI6MjA4Mjc1ODQwMH0."
                                   "zYeZMawle_QurIFIdx0qOe2-2h3s8FekG5xKoElI2cM";

QString setting(const char* variable, const char* builtIn)
{
    // An unset variable and one set to nothing both read as empty here, so neither can blank out a
    // built-in value.
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(builtIn) : value;
}

} // namespace

QUrl Configuration::apiBaseUrl()
{
    return QUrl(setting("KELVORA_API_URL", "https://api.kelvora.ai"));
}

QUrl Configuration::authBaseUrl()
{
    return QUrl(setting("KELVORA_AUTH_URL", "https://auth.kelvora.ai"));
}

QUrl Configuration::webBaseUrl()
{
    return QUrl(setting("KELVORA_WEB_URL", "https://kelvora.ai"));
}

QString Configuration::supportEmail()
{
    return QStringLiteral("support@kelvora.ai");
}

std::optional<QUrl> Configuration::updateFeed()
{
    // Strict parsing rejects a malformed address instead of repairing it; an unset variable gives
    // an empty one, which also ends as no feed.
    const QUrl feed(qEnvironmentVariable("KELVORA_UPDATE_FEED"), QUrl::StrictMode);
    if (!feed.isValid() || feed.isEmpty())
        return std::nullopt;
    return feed;
}

QString Configuration::authKey()
{
    return setting("KELVORA_AUTH_KEY", builtInAuthKey);
}

QUrl Configuration::analyticsHost()
{
    return QUrl(setting("KELVORA_ANALYTICS_URL", "https://eu.ph.kelvora.ai"));
}

QString Configuration::analyticsKey()
{
    return setting("KELVORA_ANALYTICS_KEY", "kva_u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ");
}

QUrl Configuration::address(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString basePath = url.path();
    // Drops every trailing slash, since the path brings its own: "/v1//" with "/items" becomes
    // "/v1/items", and a bare "/" with "/items" stays "/items".
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}
