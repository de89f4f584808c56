#include "Reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray jsonText(const QJsonValue& value)
{
    // QJsonDocument holds only objects and arrays; a bare value is written as the inside of [value].
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isFramingHeader(const QByteArray& name)
{
    // The server frames every message itself; a caller's own values would corrupt the stream.
    return name.compare("content-length", Qt::CaseInsensitive) == 0
        || name.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
}

} // namespace

Reply Reply::json(int status, const QJsonValue& value)
{
    return {status, {{"Content-Type", "application/json"}}, jsonText(value)};
}

Reply Reply::text(int status, const QByteArray& text)
{
    return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, text};
}

Reply Reply::error(int status, const QString& message)
{
    return json(status, QJsonObject{{"error", message}});
}

Reply Reply::ok()
{
    return json(200, QJsonObject{{"status", "ok"}});
}

Reply Reply::streamed(int status, const QByteArray& contentType, Stream stream)
{
    Reply reply{status, {{"Content-Type", contentType}}, {}};
    reply.stream = std::move(stream);
    return reply;
}

void Reply::setHeader(const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray Reply::serialized() const
{
    // The reason phrase is optional in HTTP/1.1 and clients ignore it; leaving it out lets a test
    // script any status from 100 to 599.
    QByteArray message = "HTTP/1.1 " + QByteArray::number(status) + " \r\n";
    for (const auto& [name, value] : headers) {
        if (!isFramingHeader(name))
            message += name + ": " + value + "\r\n";
    }
    if (stream && stream->length)
        return message + "Content-Length: " + QByteArray::number(*stream->length) + "\r\n\r\n";
    if (stream)
        return message + "Transfer-Encoding: chunked\r\n\r\n";
    message += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    return message + body;
}

QByteArray Reply::chunk(const QByteArray& piece)
{
    if (piece.isEmpty())
        return {};
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}
