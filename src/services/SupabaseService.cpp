/*
 * Builds the authentication client from the configured address and key; authUrl is static, so the
 * constructor can use it before m_auth exists.
 */
#include "services/SupabaseService.h"

#include "app/Configuration.h"

const QString SupabaseService::keychainService = QStringLiteral("ai.kelvora.supabase.auth");

SupabaseService::SupabaseService(QNetworkAccessManager& network, SecretStore& keychain)
    : m_auth(network, keychain, authUrl(Configuration::authBaseUrl()), Configuration::authKey())
{
}

QUrl SupabaseService::authUrl(const QUrl& baseUrl)
{
    return Configuration::address(baseUrl, QStringLiteral("/auth/v1"));
}
