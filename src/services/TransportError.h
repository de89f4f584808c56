#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <exception>
#include <optional>

// A transfer that brought no complete HTTP reply: no connection, a dropped one, a timeout, a reply
// larger than the request accepts. Its text is the transport's own description, or ours.
class TransportError : public std::exception {
public:
    TransportError(QNetworkReply::NetworkError code, QString description);
    // What a transfer ended by the client's own deadline reports.
    static TransportError timedOut();
    // What a transfer ended because its reply passed `limit` bytes reports; `declared` is the
    // size the reply announced, when it did.
    static TransportError tooLarge(qint64 limit, std::optional<qint64> declared = std::nullopt);
    // What a reply that ended after `received` of the `declared` bytes of its body reports.
    static TransportError brokenOff(qint64 received, qint64 declared);
    // Network-layer and proxy errors, and a reply that broke off or broke the protocol: the
    // transfer itself failed, whatever status arrived.
    static bool isTransportFailure(QNetworkReply::NetworkError error)
    {
        return (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            || error == QNetworkReply::ProtocolFailure;
    }

    QNetworkReply::NetworkError code() const { return m_code; }
    QString description() const { return m_description; }

    const char* what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_description;
    QByteArray m_what;
};
