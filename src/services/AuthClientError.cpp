/*
 * Builds the auth client's exceptions and decides which of them end a session.
 */
#include "services/AuthClientError.h"

AuthClientError::AuthClientError(Kind kind, QString description, int status, QString code)
    : m_kind(kind), m_description(std::move(description)), m_status(status), m_code(std::move(code)),
      m_what(m_description.toUtf8())
{
}

AuthClientError AuthClientError::sessionMissing()
{
    return AuthClientError(Kind::SessionMissing, QStringLiteral("Auth session missing."));
}

// A 401 gives true; a 503, or a timeout whose status stays 0, gives false and keeps the session.
bool AuthClientError::refusesSession() const
{
    // 408 and 429 say "not now", not "never".
    return m_kind == Kind::Api && m_status >= 400 && m_status < 500 && m_status != 408 && m_status != 429;
}
