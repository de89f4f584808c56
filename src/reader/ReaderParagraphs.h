#pragma once

#include <QString>
#include <QStringView>
#include <QStringList>

// Turns the reader's raw text (an extracted article, a PDF's text, a stored item) into clean
// paragraphs and decides how each one is drawn. Everything here is pure and linear in the text.
namespace ReaderParagraphs {

enum class Kind { Heading, ListItem, Body };

// The paragraphs of `content`, in the order of the text; each is one trimmed line.
QStringList paragraphs(const QString& content);

// The same paragraphs a part at a time, so that the start of a long text shows before the rest
// is read: a paragraph is handed out only once no later line can still join it.
class Stream {
public:
    explicit Stream(const QString& content);

    // The next paragraphs: at least `characters` UTF-16 units of them, or all that are left.
    QStringList next(qsizetype characters);
    bool atEnd() const { return m_position > m_text.size() && m_pending.isEmpty(); }

private:
    void readBlock(QStringView block, QStringList& output);

    QString m_text;
    // Where the next block (the text up to the next empty line) starts in the text.
    qsizetype m_position = 0;
    // The last paragraph read, which a short block after it may still join.
    QString m_pending;
};

bool isHeading(const QString& text);
bool isListItem(const QString& text);
// Whether `line` (trimmed) starts a paragraph of its own even right after another line: a "#"
// heading or a list item.
bool isBreakLine(const QString& line);
// How a paragraph is drawn: heading first, then list item, else body text.
Kind kindOf(const QString& text);

QString stripHeadingMarkers(const QString& text);
QString stripListMarker(const QString& text);
// The text a paragraph of that kind shows.
QString displayText(const QString& text);

// Words separated by spaces only (line breaks and tabs join words), and minutes at 200 a minute.
qsizetype wordCount(const QString& content);
qsizetype readingMinutes(qsizetype words);

} // namespace ReaderParagraphs
