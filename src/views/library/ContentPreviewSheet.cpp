#include "views/library/ContentPreviewSheet.h"

#include <QQmlEngine>
#include <QUrl>

#include "foundation/Text.h"
#include "services/ContentStore.h"
#include "views/library/ContentRow.h"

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
    // A tab would open a gap up to the next tab stop in the middle of a line of prose.
    return Text::truncated(text, excerptLength, u"...").replace(u'\t', u' ');
}

QString ContentPreviewSheet::hostOf(const std::optional<QString>& address)
{
    if (!address)
        return {};
    const QUrl url(*address, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}
