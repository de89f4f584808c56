/*
 * Splits the streamed chat reply into lines and classifies each. Bytes go through append, which
 * returns the finished lines, and takeRest gives up an unended last line. The static read then
 * turns one line into a piece, the end or a skip, without touching the buffer.
 */
#include "services/ChatStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

using Line = ChatStreamReader::Line;

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    decoder(bytes);
    return !decoder.hasError();
}

Line piece(QString text)
{
    return Line{Line::Kind::Piece, std::move(text)};
}

// "0:" and a JSON string literal. The JSON parser takes no bare string at the top, so the rest
// is read as the only element of an array.
Line dataStreamPiece(const QByteArray& rest)
{
    // A rest such as "a","b" parses as two elements and a malformed one as an empty array; both
    // give a skip.
    const QJsonDocument document = QJsonDocument::fromJson("[" + rest + "]");
    const QJsonArray array = document.array();
    if (array.size() != 1 || !array.first().isString())
        return {};
    return piece(array.first().toString());
}

// "data: " and {"content": text}.
Line eventPiece(const QByteArray& rest)
{
    const QJsonValue content = QJsonDocument::fromJson(rest).object().value(QLatin1String("content"));
    if (!content.isString())
        return {};
    return piece(content.toString());
}

} // namespace

QList<QByteArray> ChatStreamReader::append(const QByteArray& bytes)
{
    m_buffer.append(bytes);
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype end;
    // With "ab" left over, m_scanned is 2; appending "c\r\nd" resumes the search there, yields
    // "abc" and leaves "d" with m_scanned 1.
    while ((end = m_buffer.indexOf('\n', std::max(start, m_scanned))) >= 0) {
        qsizetype length = end - start;
        if (length > 0 && m_buffer.at(end - 1) == '\r')
            --length;
        lines.append(m_buffer.mid(start, length));
        start = end + 1;
    }
    m_buffer.remove(0, start);
    m_scanned = m_buffer.size();
    return lines;
}

std::optional<QByteArray> ChatStreamReader::takeRest()
{
    if (m_buffer.isEmpty())
        return std::nullopt;
    // A lone "\r" left in the buffer comes out as an empty line, not as nullopt.
    QByteArray rest = std::exchange(m_buffer, {});
    m_scanned = 0;
    if (rest.endsWith('\r'))
        rest.chop(1);
    return rest;
}

ChatStreamReader::Line ChatStreamReader::read(const QByteArray& line)
{
    if (line.isEmpty() || !isUtf8(line))
        return {};
    if (line.startsWith("0:"))
        return dataStreamPiece(line.mid(2));
    if (line.startsWith("e:") || line.startsWith("d:") || !line.startsWith("data: "))
        return {};
    const QByteArray rest = line.mid(6);
    if (rest == "[DONE]")
        return Line{Line::Kind::End, {}};
    return eventPiece(rest);
}
