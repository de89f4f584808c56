#pragma once

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "models/DictationHistoryItem.h"
#include "services/DictationStore.h"
#include "platform/linux/KeychainSecretStore.h"
#include "services/KeyboardShortcutService.h"
#include "support/RunningInstance.h"
#include "support/SignInFixture.h"

// The program on `home`'s folders, with every service it reaches at the local `backend`.
inline QProcessEnvironment backendEnvironment(const QTemporaryDir& home, const DevBackend& backend)
{
    QProcessEnvironment environment;
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        environment.insert(service, backend.baseUrl().toString());
    environment.insert("KELVORA_AUTH_KEY", "test-key");
    return environment;
}

// The program itself, run as its user runs it on the test session's desktop: signed in at the
// local backend (the session signed in here is handed to the program's keychain), past the
// onboarding, with folders of its own.
class SignedInProgramFixture : public SignInFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        // The keys are the program's alone. A listener of this process, such as the shared one
        // that earlier tests leave running, would probe the keyboard with a grab at the same
        // key as the program does, and each would take the other's probe for a lock screen.
        KeyboardShortcutService::shared().stopMonitoring();
        SignInFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(waitUntilReady());
        userId = signIn();
        ASSERT_FALSE(userId.isEmpty());
        // The program finds the session where it keeps its own, and its user past the onboarding.
        const TaskOutcome<SecretStore::Result> session = finish(keychain.read(AuthClient::sessionKey));
        ASSERT_TRUE(session.succeeded() && session.value->status == SecretStore::Status::Ok);
        ASSERT_TRUE(finish(programKeychain.write(AuthClient::sessionKey, session.value->data)).succeeded());
        UserDefaults(defaultsPath()).setBool("hasCompletedOnboarding_" + userId, true);
    }
    void TearDown() override
    {
        if (!userId.isEmpty())
            finish(programKeychain.remove(AuthClient::sessionKey));
    }

    QString defaultsPath() const { return home.filePath("config/Kelvora/defaults.json"); }

    QProcessEnvironment environment() const { return backendEnvironment(home, backend); }

    // The user's dictation history as the program will find it: `texts`, newest first, a minute
    // apart, the newest a minute ago.
    void keepHistory(const QStringList& texts)
    {
        QList<DictationHistoryItem> items;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype i = 0; i < texts.size(); ++i)
            items.append({QUuid::createUuid(), texts[i], texts[i], now.addSecs(-60 * (i + 1)), {}, 1500, {}, {}});
        UserDefaults(defaultsPath()).setData(DictationStore::storageKey(userId), DictationHistoryItem::storedForm(items));
    }

    // Starts the program with `arguments`, until it has restored the session.
    void launch(RunningInstance& program, const QStringList& arguments = {})
    {
        ASSERT_TRUE(program.start(arguments));
        ASSERT_TRUE(program.waitForLine("[DictationStore] User changed from nil to " + userId))
            << qPrintable(program.logLines().join('\n'));
    }

    QTemporaryDir home;
    KeychainSecretStore programKeychain{SupabaseService::keychainService};
    QString userId;
};
