/*
 * Derives the texts and symbols a library row shows from one item: title, type entry, word count,
 * age and tag capsules. The static helpers take plain values, so the index and the model can call
 * them without building a row, while typeLabel and typeSymbol read the row's own item. Nothing is
 * cached, and missing input gives a placeholder, nothing or an empty text.
 */
#include "views/library/ContentRow.h"

#include "foundation/Text.h"
#include "views/RelativeTime.h"

bool ContentRow::operator==(const ContentRow& other) const
{
    const ContentItem& a = item;
    const ContentItem& b = other.item;
    // The type and the creation date are not compared, so rows that differ only there count as
    // equal.
    return a.id == b.id && a.title == b.title && a.aiSummary == b.aiSummary && a.aiTags == b.aiTags
        && a.wordCount == b.wordCount;
}

QString ContentRow::displayTitle(const ContentItem& item)
{
    return item.title.value_or(QStringLiteral("Untitled"));
}

bool ContentRow::isListened(const std::optional<QString>& type)
{
    // A missing type equals neither text and so counts as not listened.
    return type == QLatin1String("listened") || type == QLatin1String("email");
}

QString ContentRow::wordCountText(qint64 count)
{
    return Text::format("%lld", count) + QStringLiteral(" words");
}

std::optional<QString> ContentRow::dateText(const std::optional<QString>& createdAt, const QDateTime& now)
{
    if (!createdAt)
        return std::nullopt;
    const std::optional<QDateTime> date = Text::parseInternetDateTime(*createdAt);
    if (!date)
        return std::nullopt;
    return relativeTimeString(*date, now);
}

QStringList ContentRow::shownTags(const QStringList& tags)
{
    QStringList shown;
    for (qsizetype i = 0; i < std::min(tags.size(), shownTagCount); ++i)
        shown.append(Text::preview(tags[i], tagPreviewLength));
    return shown;
}

QString ContentRow::moreTagsText(qsizetype tagCount)
{
    if (tagCount <= shownTagCount)
        return {};
    return QStringLiteral("+") + Text::format("%lld", tagCount - shownTagCount);
}

QString ContentRow::typeLabel() const
{
    if (item.type == QLatin1String("listened"))
        return QStringLiteral("Listened");
    if (item.type == QLatin1String("email"))
        return QStringLiteral("Email");
    return {};
}

QString ContentRow::typeSymbol() const
{
    if (item.type == QLatin1String("listened"))
        return QStringLiteral("waveform");
    if (item.type == QLatin1String("email"))
        return QStringLiteral("envelope");
    return {};
}
