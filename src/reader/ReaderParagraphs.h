#pragma once

#include <QString>
#include <QStringList>

// Turns the reader's raw text (an extracted article, a PDF's text, a stored item) into clean
// paragraphs and decides how each one is drawn. Everything here is pure and linear in the text.
namespace ReaderParagraphs {

enum class Kind { Heading, ListItem, Body };

// The paragraphs of `content`, in the order of the text; each is one trimmed line.
QStringList paragraphs(const QString& content);

bool isHeading(const QString& text);
bool isListItem(const QString& text);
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
