#include "services/TransportError.h"

TransportError::TransportError(QNetworkReply::NetworkError code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

TransportError TransportError::timedOut()
{
    return TransportError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."));
}
