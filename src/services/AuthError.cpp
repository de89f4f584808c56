/*
 * Turns sign-in failures into the text a screen shows, kept in the exception or returned by a
 * coroutine.
 */
#include "services/AuthError.h"

// text() runs while m_what is initialized, so m_kind and m_underlying must stay declared before
// it.
AuthError::AuthError(Kind kind, QString underlying)
    : m_kind(kind), m_underlying(std::move(underlying)), m_what(text().toUtf8())
{
}

QString AuthError::text() const
{
    switch (m_kind) {
    case Kind::NetworkError:
        return m_underlying;
    case Kind::RequestFailed:
        return QStringLiteral("Request failed");
    case Kind::InvalidOTP:
        return QStringLiteral("Invalid verification code");
    case Kind::NoSession:
        return QStringLiteral("No active session");
    case Kind::UnusableReply:
        return QStringLiteral("The sign-in server's answer could not be used. Please request a new code.");
    }
    return {};
}

QCoro::Task<std::optional<QString>> failureOf(QCoro::Task<> request)
{
    std::optional<QString> failure;
    try {
        co_await std::move(request);
    } catch (const AuthError& error) {
        // Other exception types, AuthClientError included, pass on to whoever awaits this.
        failure = error.text();
    }
    co_return failure;
}
