/*
 * Builds the errors of the backend calls and puts them into words. Errors come from the named
 * factories, which pair a kind with the payload that the text methods read for it. Those methods
 * dereference the transport and decoder errors without a check, so a new kind that carries one
 * needs a factory that sets it. text() gives the sentence for the screen, debugDescription() the
 * case for the log, and describe() reduces a caught exception to one line.
 */
#include "services/APIError.h"

// m_what is declared last, so the members that text() reads are already set when it is built.
// Storing the bytes lets what() return a pointer that lasts as long as the error.
APIError::APIError(Kind kind, int statusCode, std::optional<TransportError> transportError,
                   std::optional<DecodingError> decoderError)
    : m_kind(kind)
    , m_statusCode(statusCode)
    , m_transportError(std::move(transportError))
    , m_decoderError(std::move(decoderError))
    , m_what(text().toUtf8())
{
}

APIError APIError::networkError(TransportError transportError)
{
    return APIError(Kind::NetworkError, 0, std::move(transportError));
}

APIError APIError::serverError(int statusCode)
{
    return APIError(Kind::ServerError, statusCode);
}

APIError APIError::decodingError(DecodingError decoderError)
{
    return APIError(Kind::DecodingError, 0, std::nullopt, std::move(decoderError));
}

APIError APIError::invalidURL()
{
    return APIError(Kind::InvalidURL);
}

APIError APIError::invalidResponse()
{
    return APIError(Kind::InvalidResponse);
}

APIError APIError::unauthorized()
{
    return APIError(Kind::Unauthorized);
}

QString APIError::text() const
{
    switch (m_kind) {
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + m_transportError->description();
    case Kind::ServerError:
        return QStringLiteral("Server error: ") + QString::number(m_statusCode);
    case Kind::DecodingError:
        // The sentence carries nothing of the particular failure; the decoder's own description
        // goes only into debugDescription().
        return QStringLiteral("Failed to parse response: ") + DecodingError::localizedDescription();
    case Kind::InvalidURL:
        return QStringLiteral("Invalid URL");
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response from server");
    case Kind::Unauthorized:
        return QStringLiteral("Please log in again");
    }
    return {};
}

QString APIError::debugDescription() const
{
    switch (m_kind) {
    case Kind::NetworkError:
        return QStringLiteral("networkError(%1)").arg(m_transportError->description());
    case Kind::ServerError:
        return QStringLiteral("serverError(%1)").arg(m_statusCode);
    case Kind::DecodingError:
        return QStringLiteral("decodingError(%1)").arg(m_decoderError->description());
    case Kind::InvalidURL:
        return QStringLiteral("invalidURL");
    case Kind::InvalidResponse:
        return QStringLiteral("invalidResponse");
    case Kind::Unauthorized:
        return QStringLiteral("unauthorized");
    }
    return {};
}

QString APIError::describe(const std::exception_ptr& error)
{
    try {
        // `error` must hold an exception, since rethrowing a null pointer is undefined.
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.text();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}
