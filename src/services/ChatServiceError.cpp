/*
 * Builds the chat client's own errors, each pairing a code with the text that is published.
 */
#include "services/ChatServiceError.h"

// m_what is made from m_description because the parameter has already been moved from, so
// m_description must stay declared first.
ChatServiceError::ChatServiceError(int code, QString description)
    : m_code(code), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

ChatServiceError ChatServiceError::invalidURL()
{
    return ChatServiceError(-1, QStringLiteral("Invalid URL"));
}

ChatServiceError ChatServiceError::invalidResponse()
{
    return ChatServiceError(-1, QStringLiteral("Invalid response"));
}

ChatServiceError ChatServiceError::unauthorized()
{
    return ChatServiceError(401, QStringLiteral("Please log in again"));
}

ChatServiceError ChatServiceError::serverError(int status)
{
    return ChatServiceError(status, QStringLiteral("Server error: %1").arg(status));
}
