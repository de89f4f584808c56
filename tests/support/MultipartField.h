#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

// A field of a multipart upload as the local backend's journal recorded it.
inline std::optional<QByteArray> multipartField(const QJsonValue& entry, const QString& name)
{
    const QByteArray body = entry["bodyBase64"].toBool() ? QByteArray::fromBase64(entry["body"].toString().toLatin1())
                                                         : entry["body"].toString().toUtf8();
    const QByteArray marker = "name=\"" + name.toUtf8() + "\"\r\n\r\n";
    const qsizetype start = body.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + marker.size();
    return body.mid(from, body.indexOf("\r\n--", from) - from);
}
