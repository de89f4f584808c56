#include "views/library/ContentPreviewSheet.h"

#include <QQmlEngine>
#include <QUrl>

#include "foundation/Text.h"
#include "reader/ReaderParagraphs.h"
#include "services/ContentStore.h"
#include "views/library/ContentRow.h"

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// The line of `text` that starts at `from`.
QString lineAt(QStringView text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    return text.mid(from, end - from).toString();
}

// `text` as running prose, as the preview shows it: a line break inside a paragraph (a line
// wrapped by hand or by a mail program) and a run of blanks read as one space, so that lines end
// where the preview's width ends them; a list item or a "#" heading keeps its line; an empty line,
// or several, parts two paragraphs with one empty line; nothing blank at either end.
QString flowing(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        const qsizetype start = i;
        int breaks = 0;
        for (; i < text.size() && text[i].isSpace(); ++i) {
            const bool crBeforeLf = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
            if (isLineBreak(text[i]) && !crBeforeLf)
                ++breaks;
        }
        if (out.isEmpty() || i == text.size())
            continue;
        if (breaks >= 2)
            out += u"\n\n";
        else if (breaks == 1 && ReaderParagraphs::isBreakLine(lineAt(text, i)))
            out += u'\n';
        else if (breaks == 0 && i - start == 1 && text[start] != u'\t')
            out += text[start]; // a no-break space stays one
        else
            out += u' ';
    }
    return out;
}

} // namespace

ContentPreviewSheet::ContentPreviewSheet(const ContentItem& item, const QStringList& tags, const QDateTime& now,
                                         QObject* parent)
    : QObject(parent)
    , m_item(item)
    , m_tags(tags)
    , m_dateText(ContentRow::dateText(item.createdAt, now).value_or(QString()))
{
    // An empty clean text falls back to the raw text, as the reader does.
    if (const std::optional<QString> text = m_item.text())
        m_excerpt = excerptOf(*text);
}

ContentPreviewSheet* ContentPreviewSheet::create(const ContentItem& item, const ContentStore* store, const QDateTime& now)
{
    auto* sheet = new ContentPreviewSheet(item, tagsOf(item, store), now);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

QStringList ContentPreviewSheet::tagsOf(const ContentItem& item, const ContentStore* store)
{
    return store ? store->itemTags(item) : item.aiTags.value_or(QStringList());
}

QString ContentPreviewSheet::displayTitle() const
{
    return ContentRow::displayTitle(m_item);
}

QString ContentPreviewSheet::wordCountText() const
{
    return m_item.wordCount ? ContentRow::wordCountText(*m_item.wordCount) : QString();
}

bool ContentPreviewSheet::isListened() const
{
    return ContentRow::isListened(m_item.type);
}

QString ContentPreviewSheet::sourceHost() const
{
    return hostOf(m_item.sourceUrl);
}

QString ContentPreviewSheet::excerptOf(const QString& text)
{
    // A window of the text at a time, wider until it gives more than the excerpt shows or holds
    // the whole text: a long text is walked only as far as its excerpt reaches.
    for (qsizetype window = 4 * excerptLength;; window *= 2) {
        const bool whole = window >= text.size();
        const QString shown = flowing(QStringView(text).left(window));
        if (whole || Text::isLongerThan(shown, excerptLength + 1))
            return Text::truncated(shown, excerptLength, u"...");
    }
}

QString ContentPreviewSheet::hostOf(const std::optional<QString>& address)
{
    if (!address)
        return {};
    const QUrl url(*address, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}
