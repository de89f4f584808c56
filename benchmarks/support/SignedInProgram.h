#pragma once

#include <QDir>
#include <QProcessEnvironment>

#include "foundation/UserDefaults.h"
#include "LocalBackendAuth.h"

// A user signed in on the local backend under the program's own keychain entry, so that the
// program, started as a separate process, finds the session as it finds a user's.
struct SignedInUser : LocalBackendAuth<> {
    explicit SignedInUser(const QString& email) : LocalBackendAuth(QString()) { ready = signIn(email); }
    ~SignedInUser() { finish(keychain.remove(AuthClient::sessionKey)); }

    // The program's environment: the local backend for both its web services.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELVORA_API_URL", backend.baseUrl().toString());
        environment.insert("KELVORA_AUTH_URL", backend.baseUrl().toString());
        return environment;
    }

    // The onboarding is behind this user already, as for anyone with a library.
    bool skipOnboarding(const QString& configHome) const
    {
        const QString folder = configHome + QStringLiteral("/Kelvora");
        UserDefaults defaults(folder + QStringLiteral("/defaults.json"));
        return QDir().mkpath(folder) && defaults.setBool(QStringLiteral("hasCompletedOnboarding_") + auth.user()->id, true);
    }

    bool ready = false;
};
