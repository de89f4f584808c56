#pragma once

#include "services/AuthClient.h"

class QNetworkAccessManager;
class SecretStore;

// Holds the one configured client of the hosted authentication service, shared by the sign-in
// session and the backend client (which takes its bearer token from auth().session()).
class SupabaseService {
public:
    static SupabaseService& shared();

    // The keychain service name under which the session is kept.
    static const QString keychainService;

    // Configured once: the service's address (Configuration::authBaseUrl() + "/auth/v1") and
    // public key, requests over `network`, the session in `keychain` (which should be the
    // Secret Service under keychainService).
    SupabaseService(QNetworkAccessManager& network, SecretStore& keychain);
    SupabaseService(const SupabaseService&) = delete;
    SupabaseService& operator=(const SupabaseService&) = delete;

    AuthClient& auth() { return m_auth; }

    // The service's API address under `baseUrl`.
    static QUrl authUrl(const QUrl& baseUrl);

private:
    AuthClient m_auth;
};
