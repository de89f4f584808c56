#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

#include <optional>

// The answer to one request: status, headers and body. Handlers return it; the server writes it.
struct Reply {
    // A body written piece by piece, as a streamed reply arrives: each piece is one chunk of a
    // chunked body, `pauseMs` after the one before (the first comes with the head); the pieces
    // are written `repeat` times over. With a `length`, the head announces that Content-Length
    // (true or not) and the pieces go as they are, unchunked. After the last piece the body ends
    // (Complete), nothing more comes while the connection stays open (Stall), or the connection
    // closes one pause later without the body's end (Drop).
    struct Stream {
        enum class End { Complete, Stall, Drop };
        QList<QByteArray> pieces;
        int pauseMs = 0;
        End end = End::Complete;
        int repeat = 1;
        std::optional<qint64> length;

        qsizetype count() const { return pieces.size() * repeat; }
        const QByteArray& piece(qsizetype index) const { return pieces.at(index % pieces.size()); }
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body is this stream and `body` is not sent.
    std::optional<Stream> stream;

    // Any JSON value, also a bare number, string or null, as application/json.
    static Reply json(int status, const QJsonValue& value);
    static Reply text(int status, const QByteArray& text);
    // {"error": message}
    static Reply error(int status, const QString& message);
    // 200 {"status":"ok"}
    static Reply ok();
    static Reply streamed(int status, const QByteArray& contentType, Stream stream);

    // Adds `name: value`, replacing a header of the same name (compared without case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    // The complete HTTP/1.1 message, with a Content-Length that always matches the body; for a
    // streamed reply only the head, which announces a chunked body or the stream's length.
    QByteArray serialized() const;
    // One piece of a streamed body as its chunk; the empty piece would end the body, so it is
    // written as nothing.
    static QByteArray chunk(const QByteArray& piece);
    static QByteArray lastChunk() { return "0\r\n\r\n"; }
};
