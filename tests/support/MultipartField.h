#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// The body of a request as the local backend's journal recorded it.
inline QByteArray journalBody(const QJsonValue& entry)
{
    return entry["bodyBase64"].toBool() ? QByteArray::fromBase64(entry["body"].toString().toLatin1())
                                        : entry["body"].toString().toUtf8();
}

// The content of the part of a multipart body whose disposition starts with `disposition`. It
// ends where the body's boundary (its first line) comes again, which no content holds.
inline std::optional<QByteArray> multipartPart(const QByteArray& body, const QByteArray& disposition)
{
    const qsizetype start = body.indexOf(disposition);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = body.indexOf("\r\n\r\n", start) + 4;
    const QByteArray boundary = "\r\n" + body.left(body.indexOf("\r\n"));
    return body.mid(from, body.indexOf(boundary, from) - from);
}

// A field of a multipart upload as the local backend's journal recorded it.
inline std::optional<QByteArray> multipartField(const QJsonValue& entry, const QString& name)
{
    return multipartPart(journalBody(entry), "name=\"" + name.toUtf8() + "\"\r\n\r\n");
}

// A file of a multipart upload (a part with a file name), as the journal recorded it.
inline std::optional<QByteArray> multipartFile(const QJsonValue& entry, const QString& name)
{
    return multipartPart(journalBody(entry), "name=\"" + name.toUtf8() + "\"; filename=");
}
