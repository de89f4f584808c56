#pragma once

#include <QJsonObject>

#include "foundation/UserDefaults.h"
#include "models/DictationHistoryItem.h"
#include "services/APIService.h"
#include "services/DictationStore.h"
#include "support/SignInFixture.h"

// The history store of a session of the local backend, ready to sign in, with settings and
// history in a settings file of its own and time on a virtual clock.
class DictationStoreFixture : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(waitUntilReady());
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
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

    std::unique_ptr<APIService> api;
    std::unique_ptr<DictationStore> store;
};
