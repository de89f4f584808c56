#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the hosted-auth client, described in the words of the service or the transport.
class AuthClientError : public std::exception {
public:
    enum class Kind {
        // No session is kept.
        SessionMissing,
        // No HTTP reply arrived (no connection, timeout, ...).
        Transport,
        // The service answered with an error status.
        Api,
        // A reply that should carry a session did not.
        Decoding,
    };

    AuthClientError(Kind kind, QString description, int status = 0, QString code = {});

    static AuthClientError sessionMissing();

    Kind kind() const { return m_kind; }
    QString description() const { return m_description; }
    // The HTTP status and the service's "error_code" of an Api error.
    int status() const { return m_status; }
    QString code() const { return m_code; }

    // The service refused the session itself (an unknown, used or revoked token), rather than
    // failing to answer: retrying it cannot help.
    bool refusesSession() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    int m_status;
    QString m_code;
    QByteArray m_what;
};
