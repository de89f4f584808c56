#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure of the chat client's own making (domain "ChatService"): a code and a fixed
// description, which is what the client publishes. Failures of the transport come as
// TransportError instead.
class ChatServiceError : public std::exception {
public:
    ChatServiceError(int code, QString description);

    // -1 "Invalid URL": the chat address does not parse; nothing was sent.
    static ChatServiceError invalidURL();
    // -1 "Invalid response": the reply carries no HTTP status.
    static ChatServiceError invalidResponse();
    // 401 "Please log in again".
    static ChatServiceError unauthorized();
    // The status, "Server error: <status>".
    static ChatServiceError serverError(int status);

    int code() const { return m_code; }
    QString description() const { return m_description; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_description;
    QByteArray m_what;
};
