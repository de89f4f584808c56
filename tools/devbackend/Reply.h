#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

// The answer to one request: status, headers and body. Handlers return it; the server writes it.
struct Reply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Any JSON value, also a bare number, string or null, as application/json.
    static Reply json(int status, const QJsonValue& value);
    static Reply text(int status, const QByteArray& text);
    // {"error": message}
    static Reply error(int status, const QString& message);
    // 200 {"status":"ok"}
    static Reply ok();

    // Adds `name: value`, replacing a header of the same name (compared without case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    // The complete HTTP/1.1 message, with a Content-Length that always matches the body.
    QByteArray serialized() const;
};
