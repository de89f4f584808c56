#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

#include "foundation/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "services/APIService.h"
#include "services/AnalyticsService.h"
#include "services/AuthClient.h"
#include "services/AuthService.h"

// No session is kept: a service that needs a sign-in session only needs a signed-out one to exist.
class NoSecrets final : public SecretStore {
public:
    QCoro::Task<Result> read(const QString&) override { co_return Result{Status::NotFound, {}, {}}; }
    QCoro::Task<Result> write(const QString&, const QByteArray&) override { co_return Result{}; }
    QCoro::Task<Result> remove(const QString&) override { co_return Result{Status::NotFound, {}, {}}; }
};

// A backend client, signed out, whose addresses lead nowhere: for services that are built with one
// and measured without a backend.
struct OfflineAPI {
    explicit OfflineAPI(NotificationCenter& center) : auth(client, analytics, center) {}

    QNetworkAccessManager network;
    NoSecrets secrets;
    AnalyticsService analytics{network, QStringLiteral("kva_bench"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AuthClient client{network, secrets, QUrl(QStringLiteral("http://127.0.0.1:9/auth/v1")), QStringLiteral("key")};
    AuthService auth;
    APIService api{network, auth, QUrl(QStringLiteral("http://127.0.0.1:9"))};
};
