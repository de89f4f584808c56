#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

#include "services/DecodingError.h"
#include "services/TransportError.h"

// The error of the backend operations (APIService::APIError). text() is what callers show,
// unchanged; callers tell a lost session from other failures by Kind::Unauthorized.
class APIError : public std::exception {
public:
    enum class Kind { NetworkError, ServerError, DecodingError, InvalidURL, InvalidResponse, Unauthorized };

    static APIError networkError(TransportError transportError);
    static APIError serverError(int statusCode);
    static APIError decodingError(DecodingError decoderError);
    static APIError invalidURL();
    static APIError invalidResponse();
    static APIError unauthorized();

    Kind kind() const { return m_kind; }
    // The status of a ServerError, else 0.
    int statusCode() const { return m_statusCode; }
    const std::optional<TransportError>& transportError() const { return m_transportError; }
    const std::optional<DecodingError>& decoderError() const { return m_decoderError; }

    // "Network error: …", "Server error: 404", "Failed to parse response: …", "Invalid URL",
    // "Invalid response from server", "Please log in again".
    QString text() const;
    // What a screen shows for any thrown error: this client's text, else the error's own.
    static QString describe(const std::exception_ptr& error);
    // The case and what it carries, for log lines: "unauthorized", "serverError(500)".
    QString debugDescription() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    explicit APIError(Kind kind, int statusCode = 0, std::optional<TransportError> transportError = {},
                      std::optional<DecodingError> decoderError = {});

    Kind m_kind;
    int m_statusCode;
    std::optional<TransportError> m_transportError;
    std::optional<DecodingError> m_decoderError;
    QByteArray m_what;
};
