#include "views/LibraryPreviewRow.h"


LibraryPreviewRow::LibraryPreviewRow(const ContentItem& item, QObject* parent) : QObject(parent), m_item(item) {}

bool LibraryPreviewRow::setItem(const ContentItem& item)
{
    // Items compare by id alone: what the row shows needs every field.
    if (item.toJson() == m_item.toJson())
        return false;
    m_item = item;
    emit itemChanged();
    return true;
}

QString LibraryPreviewRow::title() const
{
    return m_item.title.value_or(QStringLiteral("Untitled"));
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
