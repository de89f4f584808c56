/*
 * Both kinds of part pass through addPart, which appends them to one buffer in call order.
 * finished() adds the closing line to a copy, so more parts can still follow.
 */
#include "services/MultipartBody.h"

namespace {

const QByteArray lineEnd = QByteArrayLiteral("\r\n");

QByteArray disposition(const QByteArray& name)
{
    return "Content-Disposition: form-data; name=\"" + name + '"';
}

} // namespace

MultipartBody::MultipartBody(QByteArray boundary) : m_boundary(std::move(boundary))
{
}

void MultipartBody::addField(const QByteArray& name, const QByteArray& value)
{
    // The header block must end with its own line break, because addPart adds only the blank line
    // after it.
    addPart(disposition(name) + lineEnd, value);
}

void MultipartBody::addFile(const QByteArray& name, const QString& fileName, const QByteArray& contentType,
                            const QByteArray& data)
{
    addPart(disposition(name) + "; filename=" + quoted(fileName) + lineEnd + "Content-Type: " + contentType + lineEnd,
            data);
}

QByteArray MultipartBody::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartBody::finished() const
{
    return m_parts + "--" + m_boundary + "--" + lineEnd;
}

QByteArray MultipartBody::quoted(const QString& value)
{
    QByteArray text;
    // Filtering bytes after the UTF-8 conversion cannot split a character, as multi-byte sequences
    // contain no ASCII bytes. A name a"b becomes "a\"b" with its outer quotes.
    for (const char c : value.toUtf8()) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return '"' + text + '"';
}

void MultipartBody::addPart(const QByteArray& headers, const QByteArray& content)
{
    m_parts += "--" + m_boundary + lineEnd + headers + lineEnd + content + lineEnd;
}
