#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/UserDefaults.h"
#include "models/DictationHistoryItem.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/APIService.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/DictationStore.h"
#include "services/SupabaseService.h"
#include "support/DevBackend.h"
#include "support/TaskOutcome.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

// The history store of a session signed in to the local backend, with settings and history in a
// settings file of its own and time on a virtual clock.
class DictationStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(backend.baseUrl().isEmpty());
        network.setProxy(QNetworkProxy::NoProxy);
        finish(keychain.remove(AuthClient::sessionKey));
        auth = std::make_unique<AuthService>(client, analytics, local.center);
        ASSERT_TRUE(QTest::qWaitFor([&] { return auth->isReady(); }, 10000));
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
    }

    // Signs in (signing up an unknown address); the user's id.
    QString signIn(const QString& email = QStringLiteral("ada@example.org"))
    {
        EXPECT_TRUE(finish(auth->sendOTP(email)).succeeded());
        const QString code = backend.lastSignInCode();
        EXPECT_TRUE(finish(auth->verifyOTP(email, code)).succeeded());
        return auth->user() ? auth->user()->id : QString();
    }

    // The store as the program creates it, once its start-up turn has run.
    DictationStore& createStore()
    {
        store = std::make_unique<DictationStore>(local.defaults, local.center, *auth, local.settings, *api);
        clock->runPending();
        return *store;
    }

    void waitForSync()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store->isSyncing(); }, 10000));
    }

    void storeHistory(const QString& key, const QList<DictationHistoryItem>& items)
    {
        local.defaults.setData(key, DictationHistoryItem::storedForm(items));
    }

    QList<DictationHistoryItem> storedHistory(const QString& key)
    {
        return DictationHistoryItem::fromStoredForm(local.defaults.data(key).value_or(QByteArray()))
            .value_or(QList<DictationHistoryItem>());
    }

    void switchTo(const QString& userId) { local.center.post(AuthService::userDidChange, {{"userId", userId}}); }

    void script(const QString& method, int status, const QJsonValue& body, int times = 1)
    {
        backend.script(QJsonObject{{"method", method}, {"path", "/api/dictations"}, {"status", status},
                                   {"body", body}, {"times", times}});
    }

    ScopedScheduler clock;
    DevBackend backend;
    QNetworkAccessManager network;
    // A service name of its own, so that other test programs of the same session keep theirs.
    KeychainSecretStore keychain{SupabaseService::keychainService + QStringLiteral(".dictation-store.") +
                                 qEnvironmentVariable("KELVORA_TEST_AREA")};
    // Its settings observe "userDidChange" before the session and the store exist.
    TemporarySettings local;
    AnalyticsService analytics{network, QStringLiteral("kva_test"), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    AuthClient client{network, keychain, SupabaseService::authUrl(backend.baseUrl()), QStringLiteral("test-key")};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<APIService> api;
    std::unique_ptr<DictationStore> store;
};

