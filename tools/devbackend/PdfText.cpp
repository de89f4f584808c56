/*
 * Pulls readable text out of a PDF without parsing its object structure. extract() scans the bytes
 * for stream keywords, inflates the data where its dictionary names Flate, and passes it to
 * textOf(), which collects strings through literalString(). Streams that yield text become blocks
 * in file order, joined by a blank line.
 */
#include "PdfText.h"

#include <QStringList>

#include <optional>
#include <zlib.h>

namespace {

constexpr qsizetype maximumInflatedSize = 64 * 1024 * 1024;

// Unpacks zlib data chunk by chunk. Input that ends too soon (Z_BUF_ERROR) still gives what was
// unpacked so far; corrupt data gives nothing, and so does output that reaches the limit before
// its end. Bytes after the end of the zlib data, such as the line end before "endstream", are
// ignored.
std::optional<QByteArray> inflated(const QByteArray& data)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    QByteArray out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK && out.size() < maximumInflatedSize) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END || status == Z_BUF_ERROR ? std::optional(out) : std::nullopt;
}

// The literal string that starts at `at` ("("), with escapes undone; `at` ends after it.
QByteArray literalString(const QByteArray& content, qsizetype& at)
{
    QByteArray text;
    // Counts the open inner parentheses, which belong to the text: (a(b)c) reads as a(b)c, and
    // only a ")" at depth 0 ends the string.
    int depth = 0;
    for (++at; at < content.size(); ++at) {
        const char c = content[at];
        if (c == '\\' && at + 1 < content.size()) {
            const char escaped = content[++at];
            if (escaped >= '0' && escaped <= '7') {
                int value = 0;
                for (int digits = 0; digits < 3 && at < content.size() && content[at] >= '0' && content[at] <= '7';
                     ++digits)
                    value = value * 8 + (content[at++] - '0');
                // Steps back onto the last octal digit, because the outer loop advances once more.
                // For example, \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A.
                --at;
                text += char(value);
            } else {
                // An escaped parenthesis or backslash stands for itself and leaves the depth
                // alone.
                text += escaped == 'n' ? '\n' : escaped == 'r' ? '\r' : escaped == 't' ? '\t' : escaped;
            }
        } else if (c == '(') {
            ++depth;
            text += c;
        } else if (c == ')') {
            if (depth-- == 0) {
                ++at;
                return text;
            }
            text += c;
        } else {
            text += c;
        }
    }
    return text;
}

// The text of one content stream: strings shown between BT and ET, a line break at each ET or
// move to a new line, a blank between the pieces of a TJ array where it moves far enough.
QString textOf(const QByteArray& content)
{
    QString text;
    bool inText = false;
    for (qsizetype at = 0; at < content.size();) {
        const char c = content[at];
        if (!inText) {
            if (content.mid(at, 2) == "BT")
                inText = true;
            ++at;
        } else if (c == '(') {
            text += QString::fromLatin1(literalString(content, at));
        } else if (content.mid(at, 2) == "ET") {
            inText = false;
            text += u'\n';
            at += 2;
        } else if (content.mid(at, 2) == "T*" || content.mid(at, 2) == "Td" || content.mid(at, 2) == "TD") {
            text += u' ';
            at += 2;
        } else if (c == '-' && inText) {
            qsizetype end = at + 1;
            while (end < content.size() && (std::isdigit(uchar(content[end])) || content[end] == '.'))
                ++end;
            // In [(Hel) -20 (lo) -250 (world)] only 250 exceeds 200, which gives "Hello world".
            if (content.mid(at + 1, end - at - 1).toDouble() > 200)
                text += u' ';
            at = end;
        } else {
            ++at;
        }
    }
    return text;
}

} // namespace

namespace PdfText {

bool isPdf(const QByteArray& bytes)
{
    return bytes.startsWith("%PDF-");
}

QString extract(const QByteArray& pdf)
{
    QStringList blocks;
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at)) {
        // This hit is the tail of an "endstream", not the start of a stream.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
            at += 6;
            continue;
        }
        qsizetype start = at + 6;
        // The line end after the keyword is not part of the data; left in, it would spoil the zlib
        // header.
        if (pdf.mid(start, 2) == "\r\n")
            start += 2;
        else if (pdf.mid(start, 1) == "\n")
            start += 1;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        const qsizetype dictionary = pdf.lastIndexOf("<<", at);
        const bool compressed = dictionary >= 0 && pdf.mid(dictionary, at - dictionary).contains("/FlateDecode");
        const QByteArray raw = pdf.mid(start, end - start);
        // A stream that fails to inflate adds no block, and the scan goes on after it.
        const std::optional<QByteArray> content = compressed ? inflated(raw) : std::optional(raw);
        if (content) {
            // simplified() also folds textOf()'s line breaks into blanks, so each stream gives a
            // single line.
            const QString text = textOf(*content).simplified();
            if (!text.isEmpty())
                blocks.append(text);
        }
        at = end + 9;
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace PdfText
