#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include "foundation/NotificationCenter.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "EventLoop.h"
#include "support/TaskOutcome.h"
#include "support/TemporarySettings.h"

// A notification centre that only the auth service posts to: nothing else hears its sign-ins,
// so they cost no more than the auth service's own work.
struct OwnNotificationCenter {
    NotificationCenter center;
};

// Authentication on a local backend of its own, as a user meets it: no session kept from an
// earlier run, nothing between the program and the loopback. The auth service announces on
// `local.center`: TemporarySettings where settings and stores built on them must hear it.
// Signed out and ready once constructed; the backend stops with it.
template <typename Local = OwnNotificationCenter>
struct LocalBackendAuth {
    explicit LocalBackendAuth(const QString& keychainSuffix = QStringLiteral(".benchmark"))
        : keychain(SupabaseService::keychainService + keychainSuffix)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        runEventLoopUntil([&] { return auth.isReady(); });
    }

    // Signs `email` in with the one-time code the backend sent; false when either step failed.
    bool signIn(const QString& email)
    {
        if (!finish(auth.sendOTP(email)).succeeded())
            return false;
        return finish(auth.verifyOTP(email, backend.lastSignInCode())).succeeded();
    }

    DevBackend backend;
    QNetworkAccessManager network;
    KeychainSecretStore keychain;
    // A session that an earlier benchmark left in the keychain would sign the auth service in as
    // it starts, against a backend that has gone: it is removed before the auth service reads it.
    const bool earlierSessionRemoved = finish(keychain.remove(AuthClient::sessionKey)).succeeded();
    Local local;
    AnalyticsService analytics{network, QStringLiteral("kva_bench"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AuthClient client{network, keychain, SupabaseService::authUrl(backend.baseUrl()), QStringLiteral("bench-key")};
    AuthService auth{client, analytics, local.center};
};
