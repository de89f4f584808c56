#include "Journal.h"

#include <QDateTime>
#include <QStringDecoder>

namespace {

// The body as text when it is valid UTF-8, else as base64 (binary uploads such as audio).
void addBody(QJsonObject& entry, const QByteArray& body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(body);
    const bool binary = decoder.hasError();
    entry.insert("body", binary ? QString::fromLatin1(body.toBase64()) : text);
    entry.insert("bodyBase64", binary);
}

QJsonObject queryItems(const Request& request)
{
    // A repeated key keeps its first value here; "query" keeps the raw text with all of them.
    QJsonObject items;
    for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
        if (!items.contains(key))
            items.insert(key, value);
    }
    return items;
}

QJsonObject headerObject(const Request& request)
{
    QJsonObject headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        headers.insert(it.key(), it.value());
    return headers;
}

} // namespace

qint64 Journal::record(const Request& request)
{
    m_entries.append(entryFor(request, ++m_lastSeq));
    return m_lastSeq;
}

void Journal::annotateLatest(const QString& key, const QJsonValue& value)
{
    if (!m_entries.isEmpty())
        m_entries.last().insert(key, value);
}

void Journal::annotate(qint64 seq, const QString& key, const QJsonValue& value)
{
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->value("seq").toInteger() == seq) {
            entry->insert(key, value);
            return;
        }
    }
}

QJsonArray Journal::entries(qint64 since) const
{
    QJsonArray result;
    for (const QJsonObject& entry : m_entries) {
        if (entry.value("seq").toInteger() > since)
            result.append(entry);
    }
    return result;
}

QJsonObject Journal::entryFor(const Request& request, qint64 seq)
{
    QJsonObject entry{
        {"seq", seq},
        // When it arrived, in ms since 1970: tests compare it with their own clock.
        {"receivedMs", QDateTime::currentMSecsSinceEpoch()},
        {"method", request.method},
        {"path", request.path},
        {"rawPath", request.rawPath},
        {"query", request.rawQuery},
        {"queryItems", queryItems(request)},
        {"headers", headerObject(request)},
    };
    addBody(entry, request.body);
    return entry;
}
