#include "views/LibraryPreviewRow.h"

#include <tuple>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "views/library/ContentRow.h"

namespace {

// Items compare by id alone, while the row shows some fields and hands on all of them. Compared
// in place: a copy into JSON would cost the item's texts, megabytes for a long one, at every
// redraw of Home.
auto fieldsOf(const ContentItem& item)
{
    return std::tie(item.id, item.title, item.type, item.rawText, item.cleanText, item.packedText, item.aiSummary,
                    item.aiTags, item.wordCount, item.readingTimeSeconds, item.createdAt, item.sourceUrl);
}

} // namespace

LibraryPreviewRow::LibraryPreviewRow(const ContentItem& item, QObject* parent)
    : ShownRow(parent), m_now(Scheduler::shared().now())
{
    takeItem(item);
}

void LibraryPreviewRow::refreshTimeText(const QDateTime& now)
{
    m_now = now;
    emit timeTextChanged();
}

bool LibraryPreviewRow::setItem(const ContentItem& item)
{
    if (fieldsOf(item) == fieldsOf(m_item))
        return false;
    takeItem(item);
    emit itemChanged();
    emit timeTextChanged();
    return true;
}

void LibraryPreviewRow::takeItem(const ContentItem& item)
{
    m_item = item;
    m_title = Text::preview(ContentRow::displayTitle(m_item));
}

QString LibraryPreviewRow::typeSymbol(const std::optional<QString>& type)
{
    if (type == QLatin1String("url"))
        return QStringLiteral("link");
    if (type == QLatin1String("text"))
        return QStringLiteral("doc.text");
    if (type == QLatin1String("email"))
        return QStringLiteral("envelope");
    return QStringLiteral("doc");
}

QString LibraryPreviewRow::wordCountText(const std::optional<qint64>& wordCount)
{
    return wordCount ? QString::number(*wordCount) + QStringLiteral(" words") : QString();
}

void LibraryPreviewRow::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    emit isHoveredChanged();
}
