#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>

// A transfer that brought no HTTP reply: no connection, a dropped one, a timeout. Its text is the
// transport's own description.
class TransportError : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError code, QString description);
    // What a transfer ended by the client's own timeout reports.
    static TransportError timedOut();
    // Network-layer and proxy errors: the transfer itself failed, whatever status arrived.
    static bool isTransportFailure(QNetworkReply::NetworkError error)
    {
        return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    QString description() const { return m_description; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};
