/*
 * Computes three figures from the store's displayed items and gives them to QML as value, label
 * and icon maps. Nothing is cached: statItems works everything out on each read, and itemsChanged
 * from the store is passed on as statItemsChanged to prompt that read. The static functions depend
 * only on their arguments.
 */
#include "views/DictationStatsHeader.h"

#include <numeric>

namespace {

qint64 totalDurationMs(const QList<DictationHistoryItem>& items)
{
    // The qint64 start value sets the type of the running sum; a plain 0 would add up in int.
    return std::accumulate(items.cbegin(), items.cend(), qint64(0), [](qint64 sum, const DictationHistoryItem& item) {
        return sum + item.durationMs.value_or(0);
    });
}

// Runs of anything but U+0020. Counted in place: a split would make a string of every word of
// a transcript that may run to megabytes, on every redraw.
qint64 wordCount(QStringView text)
{
    qint64 words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool isSpace = c == u' ';
        // A word is counted at its first character, so leading, trailing and doubled spaces add
        // nothing: "a  b" gives 2, while two words parted by a tab count as 1.
        if (!isSpace && !inWord)
            ++words;
        inWord = !isSpace;
    }
    return words;
}

QVariantMap statItem(const QString& value, const QString& label, const QString& icon)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}, {QStringLiteral("icon"), icon}};
}

} // namespace

qint64 DictationStatsHeader::totalWords(const QList<DictationHistoryItem>& items)
{
    return std::accumulate(items.cbegin(), items.cend(), qint64(0), [](qint64 sum, const DictationHistoryItem& item) {
        return sum + wordCount(item.polishedText);
    });
}

double DictationStatsHeader::totalSeconds(const QList<DictationHistoryItem>& items)
{
    return double(totalDurationMs(items)) / 1000.0;
}

qint64 DictationStatsHeader::wordsPerMinute(const QList<DictationHistoryItem>& items)
{
    const double minutes = double(totalDurationMs(items)) / 1000.0 / 60.0;
    // Stops a division by zero when no item has a duration.
    if (!(minutes > 0))
        return 0;
    // 100 words in 45,000 ms are 0.75 minutes, which gives 133.
    return qint64(double(totalWords(items)) / minutes);
}

QString DictationStatsHeader::formattedTime(double seconds)
{
    // Fractions are cut off, not rounded: 59.9 shows as "59s".
    const qint64 whole = qint64(seconds);
    if (whole < 60)
        return QStringLiteral("%1s").arg(whole);
    if (whole < 3600)
        return QStringLiteral("%1m %2s").arg(whole / 60).arg(whole % 60);
    // The operators run left to right: 3725 leaves 125 seconds after the hour, hence "1h 2m".
    return QStringLiteral("%1h %2m").arg(whole / 3600).arg(whole % 3600 / 60);
}

void DictationStatsHeader::setStore(DictationStore* store)
{
    if (store == m_store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &DictationStore::itemsChanged, this, &DictationStatsHeader::statItemsChanged);
    emit storeChanged();
    emit statItemsChanged();
}

QVariantList DictationStatsHeader::statItems() const
{
    // All three figures use the same list; without a store it is empty and they read "0", "0" and
    // "0s".
    const QList<DictationHistoryItem> items = m_store ? m_store->items() : QList<DictationHistoryItem>();
    return {
        statItem(QString::number(wordsPerMinute(items)), QStringLiteral("WPM"), QStringLiteral("speedometer")),
        statItem(QString::number(totalWords(items)), QStringLiteral("Words"), QStringLiteral("text.alignleft")),
        statItem(formattedTime(totalSeconds(items)), QStringLiteral("Time"), QStringLiteral("clock")),
    };
}
