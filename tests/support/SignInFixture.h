#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "platform/linux/KeychainSecretStore.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "support/MeteredNetwork.h"
#include "support/TaskOutcome.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

// A real sign-in session against the local backend's hosted-auth API, in virtual time, with
// nothing kept from an earlier test; its settings and "userDidChange" live in a settings file of
// their own. The session is still loading when SetUp ends.
class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        network.setProxy(QNetworkProxy::NoProxy);
        finish(keychain.remove(AuthClient::sessionKey));
        auth = std::make_unique<AuthService>(client, analytics, local.center);
    }

    void waitUntilReady() { ASSERT_TRUE(QTest::qWaitFor([&] { return auth->isReady(); }, 10000)); }
    // Lets the session's running request, and what the screen does with its outcome, end.
    void settle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !auth->isLoading(); }, 10000)); }

    // Signs in (signing up an unknown address); the user's id.
    QString signIn(const QString& email = QStringLiteral("ada@example.org"))
    {
        EXPECT_TRUE(finish(auth->sendOTP(email)).succeeded());
        const QString code = backend.lastSignInCode();
        EXPECT_TRUE(finish(auth->verifyOTP(email, code)).succeeded());
        return auth->user() ? auth->user()->id : QString();
    }

    // The codes the backend was asked to verify, one entry per request.
    QStringList verifiedCodes()
    {
        QStringList codes;
        for (const QJsonValue& request : backend.journal("/auth/v1/verify"))
            codes.append(QJsonDocument::fromJson(request["body"].toString().toUtf8())["token"].toString());
        return codes;
    }

    ScopedScheduler clock;
    DevBackend backend;
    MeteredNetwork network;
    // A service name of its own, so that other test programs of the same session keep theirs.
    KeychainSecretStore keychain{SupabaseService::keychainService + QStringLiteral(".tests.") +
                                 qEnvironmentVariable("KELVORA_TEST_AREA")};
    // Its settings observe "userDidChange" before the session exists.
    TemporarySettings local;
    // Never set up: nothing leaves the process.
    AnalyticsService analytics{network, QStringLiteral("kva_test"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AuthClient client{network, keychain, SupabaseService::authUrl(backend.baseUrl()), QStringLiteral("test-key")};
    std::unique_ptr<AuthService> auth;
};
