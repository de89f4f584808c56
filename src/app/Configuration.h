#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The addresses and public keys of the services the program talks to. Each is built in and can
// be replaced by an environment variable, which is how `make run` and the tests point the
// program at the local backend.
class Configuration {
public:
    // The product's backend; endpoints live under "/api/". KELVORA_API_URL.
    static QUrl apiBaseUrl();
    // The hosted authentication service; its API lives under "/auth/v1". KELVORA_AUTH_URL.
    static QUrl authBaseUrl();
    // The hosted-auth service's public key, sent as the "apikey" header. KELVORA_AUTH_KEY.
    static QString authKey();
    // The analytics service's ingestion host. KELVORA_ANALYTICS_URL.
    static QUrl analyticsHost();
    // The analytics project key. KELVORA_ANALYTICS_KEY.
    static QString analyticsKey();

    // The product's web site, whose pages the privacy settings link to. KELVORA_WEB_URL.
    static QUrl webBaseUrl();
    // The address the support link mails.
    static QString supportEmail();

    // Where the updater reads which version is current; none is built in, so a build without
    // KELVORA_UPDATE_FEED offers no update checks.
    static std::optional<QUrl> updateFeed();

    // `base` with `path` (starting with "/") appended to its path, with one "/" between them.
    static QUrl address(const QUrl& base, const QString& path);
};
