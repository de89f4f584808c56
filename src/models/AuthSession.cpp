/*
 * Decodes the record first, then refuses a null UUID, because the field's type alone would admit
 * any text.
 */
#include "models/AuthSession.h"

#include <QUuid>

Decoded<AuthSession> AuthSession::fromJson(const QJsonValue& json)
{
    Decoded<AuthSession> session = WireCoding::decode<AuthSession>(json);
    if (session && QUuid::fromString(session->user.id).isNull())
        return WireError{QStringLiteral("user.id"), QStringLiteral("expected a UUID")};
    return session;
}
