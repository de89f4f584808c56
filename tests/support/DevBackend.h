#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <csignal>

// The local backend (kelvora-devbackend) as a separate process on a loopback port, started for the
// lifetime of this object. Its blocking helpers fail the running test, rather than hang, when the
// backend does not answer within 10 s.
class DevBackend {
public:
    using Headers = QList<QNetworkReply::RawHeaderPair>;

    struct Response {
        int status = 0; // 0: no HTTP answer arrived
        QByteArray body;
        Headers headers;

        QByteArray header(const QByteArray& name) const;
        // The body parsed as a JSON object or array; undefined when it is neither.
        QJsonValue json() const;
    };

    // Port 0 lets the backend pick a free one.
    explicit DevBackend(quint16 port = 0);
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    // "http://127.0.0.1:<port>"; empty when the backend did not start (the test has failed then).
    QUrl baseUrl() const { return m_baseUrl; }

    QJsonArray journal();
    // The journal entries of requests to `path`, oldest first.
    QJsonArray journal(const QString& path);
    // The text under `key` in the JSON body of each request to `path`, oldest first.
    QStringList sentTexts(const QString& path, const QString& key);
    // The newest entry of a request to `path` once it holds `key`: what the backend notes after
    // answering, such as how a streamed reply ended.
    QJsonValue latestWith(const QString& path, const QString& key);
    // The one-time code the hosted-auth endpoints sent last ("" when none).
    QString lastSignInCode();
    void script(const QJsonObject& script);
    void reset();

    // Sends `signal` and waits for the end; true when the backend ended normally with exit code 0.
    bool stop(int signal = SIGTERM);

    // Starts a request to the backend without waiting for it; `pathAndQuery` like "/api/x?a=1".
    QNetworkReply* start(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body = {},
                         const Headers& headers = {});
    Response send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body = {},
                  const Headers& headers = {});
    // Waits for `reply` (spinning the event loop) and deletes it later.
    static Response wait(QNetworkReply* reply);

private:
    void launch(quint16 port);
    // A /_control/ request that must succeed; fails the test otherwise.
    Response control(const QByteArray& verb, const QString& path, const QByteArray& body = {});

    QNetworkAccessManager m_network;
    QProcess m_process;
    QUrl m_baseUrl;
};
