#include "views/library/ContentPreviewSheet.h"

#include <QQmlEngine>
#include <QUrl>

#include "foundation/Text.h"
#include "services/ContentStore.h"
#include "views/library/ContentRow.h"

ContentPreviewSheet::ContentPreviewSheet(const ContentItem& item, const QStringList& tags, QObject* parent)
    : QObject(parent)
    , m_item(item)
    , m_tags(tags)
{
    // An empty clean text falls back to the raw text, as the reader does.
    if (const std::optional<QString> text = m_item.text())
        m_excerpt = excerptOf(*text);
}

ContentPreviewSheet* ContentPreviewSheet::create(const ContentItem& item, const ContentStore* store)
{
    auto* sheet = new ContentPreviewSheet(item, tagsOf(item, store));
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

QString ContentPreviewSheet::dateText() const
{
    return ContentRow::dateText(m_item.createdAt).value_or(QString());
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
    // Only a window at the start of the text is walked, so that a 10 MB text costs what its first
    // page costs. The window grows until it holds the excerpt and one whole character after it.
    for (qsizetype window = 8 * (excerptLength + 1);; window *= 4) {
        const bool whole = window >= text.size();
        const QString head = whole ? text : text.left(window);
        const QString shown = Text::prefix(head, excerptLength);
        if (shown.size() == text.size())
            return text;
        // A window may end inside a character: the one after the excerpt counts only when
        // another starts after it.
        if (whole || Text::characterCount(QStringView(head).mid(shown.size()).toString()) >= 2)
            return shown + QStringLiteral("...");
    }
}

QString ContentPreviewSheet::hostOf(const std::optional<QString>& address)
{
    if (!address)
        return {};
    const QUrl url(*address, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}
