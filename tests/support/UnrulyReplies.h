#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// Scripts for the local backend (DevBackend::script) that misbehave as real networks and servers
// do: a reply that trickles, one cut off after its head, a redirect to another server, and a
// flood of bytes. Each answers the next request of `method` to `path`.
namespace UnrulyReplies {

inline QJsonObject reply(const QString& method, const QString& path, int status)
{
    return {{"method", method}, {"path", path}, {"status", status}};
}

// Status 200, then `body` one byte every `pauseMs` of real time: never idle long enough for a
// transfer timeout that any byte restarts.
inline QJsonObject trickle(const QString& method, const QString& path, const QByteArray& body, int pauseMs = 5000)
{
    QJsonArray bytes;
    for (const char byte : body)
        bytes.append(QString(QChar::fromLatin1(byte)));
    QJsonObject script = reply(method, path, 200);
    script.insert("stream", bytes);
    script.insert("pauseMs", pauseMs);
    return script;
}

// The status line and the headers, then the connection closes: announcing a chunked body, or
// `announcedLength` bytes of which none come. Qt sends a request again, twice at most, when the
// connection closes before it has read the head, so every attempt meets the same.
inline QJsonObject cutAfterHead(const QString& method, const QString& path, int status,
                                std::optional<int> announcedLength = std::nullopt)
{
    QJsonObject script = reply(method, path, status);
    script.insert("stream", QJsonArray());
    script.insert("end", "drop");
    script.insert("times", 3);
    if (announcedLength)
        script.insert("length", *announcedLength);
    return script;
}

// `status` with the same path on `elsewhere` as its Location.
inline QJsonObject redirect(const QString& method, const QString& path, int status, const QUrl& elsewhere)
{
    QJsonObject script = reply(method, path, status);
    script.insert("headers", QJsonObject{{"Location", elsewhere.toString() + path}});
    return script;
}

constexpr int megabyte = 1024 * 1024;
// What a client may have taken in past its cap when it aborts: Qt's read-ahead (a quarter of a
// megabyte), and now and then a block more that Qt had already read from the socket.
constexpr qint64 slackPastCap = megabyte;

// `megabytes` MB of "x" as fast as the client takes them, announced as a Content-Length or
// sent chunked with no length known ahead.
inline QJsonObject flood(const QString& method, const QString& path, int status, int megabytes, bool announced)
{
    QJsonObject script = reply(method, path, status);
    script.insert("stream", QJsonArray{QString(megabyte, u'x')});
    script.insert("repeat", megabytes);
    if (announced)
        script.insert("length", megabytes * megabyte);
    return script;
}

} // namespace UnrulyReplies
