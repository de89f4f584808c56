#pragma once

#include <QByteArray>
#include <QString>

// A multipart/form-data body, built in memory part by part:
//   --boundary CR LF, the part's header lines each ended by CR LF, CR LF, the content, CR LF
// and after the last part --boundary-- CR LF. Field values and contents are written as given;
// a file name is quoted, so a quote or backslash in it is escaped and line breaks are dropped
// (they would otherwise end the header and let the name inject headers of its own).
class MultipartBody {
public:
    explicit MultipartBody(QByteArray boundary);

    void addField(const QByteArray& name, const QByteArray& value);
    void addFile(const QByteArray& name, const QString& fileName, const QByteArray& contentType,
                 const QByteArray& data);

    // "multipart/form-data; boundary=<boundary>"
    QByteArray contentType() const;
    // The parts and the closing line.
    QByteArray finished() const;

    // The text of a quoted header parameter for `value`.
    static QByteArray quoted(const QString& value);

private:
    void addPart(const QByteArray& headers, const QByteArray& content);

    QByteArray m_boundary;
    QByteArray m_parts;
};
