/*
 * Splits raw text into paragraphs and classifies them by their opening characters, length,
 * punctuation and capitals. A Stream normalizes the whole text when constructed; next() then walks
 * it block by block, and readBlock joins the lines of a block and holds its last paragraph back in
 * m_pending, since a short block after it may continue it. The functions that classify and strip
 * work on a single paragraph and keep no state.
 */
#include "reader/ReaderParagraphs.h"

#include <QStringView>
#include <QTextBoundaryFinder>
#include <limits>

namespace ReaderParagraphs {
namespace {

// Blanks are white space other than line breaks: spaces, tabs and the other space separators.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

// The first `limit` characters (grapheme clusters) of `text`; fewer when it is shorter.
QStringList leadingCharacters(const QString& text, qsizetype limit)
{
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (characters.size() < limit) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        characters.append(text.mid(start, next - start));
        start = next;
    }
    return characters;
}

// Counts characters only up to `limit`: a 1 MB line costs no more than a short one.
qsizetype characterCountUpTo(const QString& text, qsizetype limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < limit && finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// Gives 0 for an empty string, which is neither a digit, a number nor an upper-case letter, so
// callers need no check of their own.
char32_t firstCodePoint(const QString& character)
{
    const auto ucs4 = QStringView(character).toUcs4();
    return ucs4.isEmpty() ? 0 : ucs4.first();
}

bool isNumeric(const QString& character)
{
    return QChar::isDigit(firstCodePoint(character)) || QChar::isNumber(firstCodePoint(character));
}

// "1. Step": a single numeric character, a period, then anything but a further digit, so
// that "3.5 million" stays a number.
bool hasNumberMarker(const QStringList& first)
{
    // "1. Step" begins with "1", "." and a space and passes. "12. Step" fails because its second
    // character is "2", and a bare "1." fails for want of a third.
    return first.size() >= 3 && first.at(1) == u"." && isNumeric(first.at(0)) && !isNumeric(first.at(2));
}

// "•", or "-" / "*" not followed by a digit, so that "-40 degrees" keeps its minus.
bool hasBulletMarker(const QStringList& first)
{
    if (first.isEmpty())
        return false;
    if (first.at(0) == u"•")
        return true;
    if (first.at(0) != u"-" && first.at(0) != u"*")
        return false;
    // A lone "-" or "*" is a bullet too, as no digit follows it.
    return first.size() < 2 || !isNumeric(first.at(1));
}

bool hasListMarker(const QString& trimmed)
{
    const QStringList first = leadingCharacters(trimmed, 3);
    return hasBulletMarker(first) || hasNumberMarker(first);
}

bool endsSentence(const QString& text)
{
    return text.endsWith(u'.') || text.endsWith(u'!') || text.endsWith(u'?');
}

// Step 1 of the clean-up: one kind of line break, single spaces, lines of blanks emptied (so
// that they separate paragraphs as an empty line does) and at most one empty line in a row.
QString normalized(const QString& content)
{
    QString text = content;
    // Must come before the lone "\r" is replaced: otherwise each "\r\n" would turn into two line
    // breaks and split a paragraph at every line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\t', u' ');

    QString out;
    out.reserve(text.size());
    qsizetype lineStart = 0;
    qsizetype newlines = 0;
    // Runs one past the last character, so that a final line without a line break is still written
    // out.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'\n')
            continue;
        QStringView line = QStringView(text).mid(lineStart, i - lineStart);
        bool blankOnly = true;
        for (QChar c : line) {
            if (!isBlank(c)) {
                blankOnly = false;
                break;
            }
        }
        if (!blankOnly) {
            newlines = 0;
            QChar previous;
            for (QChar c : line) {
                if (c == u' ' && previous == u' ')
                    continue;
                out.append(c);
                previous = c;
            }
        }
        // Counts the breaks since the last line with words: "a\n\n\n\nb" becomes "a\n\nb", the
        // third and fourth being dropped. Stream::next relies on this when it skips exactly two
        // breaks between blocks.
        if (i < text.size() && ++newlines <= 2)
            out.append(u'\n');
        lineStart = i + 1;
    }
    return out;
}

} // namespace

QStringList paragraphs(const QString& content)
{
    return Stream(content).next(std::numeric_limits<qsizetype>::max());
}

Stream::Stream(const QString& content) : m_text(normalized(content)) {}

QStringList Stream::next(qsizetype characters)
{
    QStringList output;
    qsizetype taken = 0;
    // The end itself counts as a position still to read: with < an empty text would stay at 0 and
    // atEnd() would never become true.
    while (m_position <= m_text.size() && taken < characters) {
        qsizetype end = m_text.indexOf(u"\n\n", m_position);
        if (end < 0)
            end = m_text.size();
        const qsizetype before = output.size();
        readBlock(QStringView(m_text).mid(m_position, end - m_position), output);
        // Only paragraphs released to the output count, not the one held in m_pending, so a call
        // may read further into the text than `characters`.
        for (qsizetype i = before; i < output.size(); ++i)
            taken += output.at(i).size();
        // When no empty line was found, this lands beyond the end of the text, which is what the
        // check below and atEnd() look for.
        m_position = end + 2;
    }
    // With the text used up, no later block can join the held paragraph, so it is released.
    if (m_position > m_text.size() && !m_pending.isEmpty())
        output.append(std::exchange(m_pending, QString()));
    return output;
}

void Stream::readBlock(QStringView block, QStringList& output)
{
    if (block.trimmed().isEmpty())
        return;
    QString current;
    for (const QStringView rawLine : block.split(u'\n')) {
        const QString line = trimmedBlanks(rawLine);
        if (line.isEmpty())
            continue;
        if (current.isEmpty()) {
            current = line;
        } else if (isBreakLine(line)) {
            // A heading or list item inside the block closes what came before it. The held
            // paragraph goes out ahead of `current` to keep the order of the text.
            if (!m_pending.isEmpty())
                output.append(std::exchange(m_pending, QString()));
            output.append(std::exchange(current, line));
        } else {
            current += u' ' + line;
        }
    }
    if (current.isEmpty())
        return;
    // A block with a period anywhere or at least 50 characters stands alone; a shorter one
    // continues the held paragraph unless that ends a sentence. After "The storm reached", the
    // block "the coast" gives "The storm reached the coast"; after "It rained." it starts a
    // paragraph of its own.
    const bool complete = current.contains(u'.') || characterCountUpTo(current, 50) >= 50;
    if (m_pending.isEmpty() || complete || endsSentence(m_pending)) {
        if (!m_pending.isEmpty())
            output.append(m_pending);
        m_pending = std::move(current);
    } else {
        m_pending += u' ' + current;
    }
}

// A leading "#" settles it at once; the tests after it rule text out by length, ending, list
// marker and word count, and capitals decide only what remains.
bool isHeading(const QString& text)
{
    const QString trimmed = trimmedBlanks(text);
    if (trimmed.startsWith(u'#'))
        return true;
    if (characterCountUpTo(trimmed, 80) >= 80)
        return false;
    if (trimmed.endsWith(u'.') || trimmed.endsWith(u'?') || trimmed.endsWith(u'!') || trimmed.endsWith(u','))
        return false;
    // A bullet row is drawn as a list item even when its words are capitalised.
    if (hasListMarker(trimmed))
        return false;
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (words.size() >= 9)
        return false;
    auto startsUpper = [](const QString& word) { return QChar::isUpper(firstCodePoint(word)); };
    if (words.size() == 1)
        return startsUpper(words.first());
    const QString lower = trimmed.toLower();
    // Captions and bylines can be capitalised like titles: "Photo: Blue Lake" would pass the count
    // of capitals below.
    if (lower.startsWith(u"by ") || lower.startsWith(u"written by") || lower.startsWith(u"photo:") ||
        lower.startsWith(u"image:") || lower.contains(u" | "))
        return false;
    // At least half the words must start with a capital: "The History of Rome" has 3 of 4 and
    // passes, "The city at night" has 1 of 4 and does not.
    const auto upper = std::count_if(words.begin(), words.end(), startsUpper);
    return upper * 2 >= words.size();
}

bool isListItem(const QString& text)
{
    return hasListMarker(trimmedBlanks(text));
}

bool isBreakLine(const QString& line)
{
    return line.startsWith(u'#') || hasListMarker(line);
}

Kind kindOf(const QString& text)
{
    if (isHeading(text))
        return Kind::Heading;
    return isListItem(text) ? Kind::ListItem : Kind::Body;
}

QString stripHeadingMarkers(const QString& text)
{
    QString stripped = trimmedBlanks(text);
    // Trims after each "#", so that "## # Title" also ends as "Title".
    while (stripped.startsWith(u'#'))
        stripped = trimmedBlanks(QStringView(stripped).mid(1));
    return stripped;
}

QString stripListMarker(const QString& text)
{
    const QString trimmed = trimmedBlanks(text);
    const QStringList first = leadingCharacters(trimmed, 3);
    if (hasBulletMarker(first))
        return trimmedBlanks(QStringView(trimmed).mid(first.at(0).size()));
    // The marker is one character and a period, so the first period is its own: "1. Version 2.0"
    // gives "Version 2.0".
    if (hasNumberMarker(first))
        return trimmedBlanks(QStringView(trimmed).mid(trimmed.indexOf(u'.') + 1));
    return trimmed;
}

QString displayText(const QString& text)
{
    switch (kindOf(text)) {
    case Kind::Heading:
        return stripHeadingMarkers(text);
    case Kind::ListItem:
        return stripListMarker(text);
    case Kind::Body:
        break;
    }
    return text;
}

qsizetype wordCount(const QString& content)
{
    qsizetype words = 0;
    bool inWord = false;
    for (QChar c : content) {
        // A word is counted at its first character, so a run of spaces adds nothing.
        if (c == u' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

qsizetype readingMinutes(qsizetype words)
{
    // Rounds down but gives at least one minute: 399 words take 1, 400 take 2.
    return words < 200 ? 1 : words / 200;
}

} // namespace ReaderParagraphs
