/*
 * Splits a multipart/form-data body into its parts. parse() takes the boundary from the content
 * type and cuts the body at each delimiter; partFrom() reads each piece's headers through
 * parameter() and keeps the rest as data. One malformed piece refuses the whole body.
 */
#include "Multipart.h"

#include <QRegularExpression>

namespace {

// The value of `parameter` in a header such as: form-data; name="file"; filename="a \"b\".pdf"
std::optional<QString> parameter(const QByteArray& header, const QByteArray& name)
{
    // The leading "; " keeps a search for name from matching inside filename.
    const QByteArray key = "; " + name + "=\"";
    const qsizetype start = header.indexOf(key);
    if (start < 0)
        return std::nullopt;
    QByteArray value;
    for (qsizetype i = start + key.size(); i < header.size(); ++i) {
        const char c = header[i];
        if (c == '"')
            return QString::fromUtf8(value);
        if (c == '\\' && i + 1 < header.size())
            value += header[++i];
        else
            value += c;
    }
    return std::nullopt;
}

std::optional<Multipart::Part> partFrom(const QByteArray& raw)
{
    const qsizetype split = raw.indexOf("\r\n\r\n");
    if (split < 0)
        return std::nullopt;
    Multipart::Part part;
    for (const QByteArray& line : raw.left(split).split('\n')) {
        const QByteArray header = line.trimmed();
        if (header.toLower().startsWith("content-disposition:")) {
            const std::optional<QString> name = parameter(header, "name");
            if (!name)
                return std::nullopt;
            part.name = *name;
            part.fileName = parameter(header, "filename");
        } else if (header.toLower().startsWith("content-type:")) {
            part.contentType = header.mid(13).trimmed();
        }
    }
    // Only the first blank line splits, so the data may hold blank lines of its own; the 4 skips
    // CR LF CR LF.
    part.data = raw.mid(split + 4);
    return part;
}

} // namespace

namespace Multipart {

std::optional<QList<Part>> parse(const QString& contentType, const QByteArray& body)
{
    static const QRegularExpression boundaryPattern(QStringLiteral("^multipart/form-data;\\s*boundary=(\\S+)$"));
    const QRegularExpressionMatch match = boundaryPattern.match(contentType);
    if (!match.hasMatch())
        return std::nullopt;
    const QByteArray delimiter = "--" + match.captured(1).toUtf8();
    if (!body.startsWith(delimiter + "\r\n") || !body.endsWith(delimiter + "--\r\n"))
        return std::nullopt;
    QList<Part> parts;
    qsizetype at = delimiter.size() + 2;
    // The CR LF before a delimiter belongs to the delimiter, so it stays out of the part's data. A
    // body without parts has no such separator after its opening line and is refused.
    const QByteArray separator = "\r\n" + delimiter;
    while (true) {
        const qsizetype end = body.indexOf(separator, at);
        if (end < 0)
            return std::nullopt;
        const std::optional<Part> part = partFrom(body.mid(at, end - at));
        if (!part)
            return std::nullopt;
        parts.append(*part);
        at = end + separator.size();
        if (body.mid(at, 2) == "--")
            return parts;
        at += 2; // CR LF
    }
}

// The pointer leads into the caller's list and lasts only as long as that list stays unchanged;
// null when no part has the name.
const Part* find(const QList<Part>& parts, const QString& name)
{
    for (const Part& part : parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace Multipart
