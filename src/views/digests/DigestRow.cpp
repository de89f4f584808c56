/*
 * Turns one digest into the texts a list row shows and runs the two actions handed in at
 * construction. The name is shortened once, in the constructor; count, duration and tags are
 * worked out from the stored digest on request. The age text stays empty until the first setNow.
 * The setters signal only when something shown changes.
 */
#include "views/digests/DigestRow.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "foundation/Text.h"

namespace {

QString unitText(qint64 count, const char* unit)
{
    return QString::number(count) + u' ' + QLatin1String(unit) + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// m_name reads m_digest, not the moved-from parameter, so m_digest must stay declared before it.
DigestRow::DigestRow(Digest digest, std::function<void()> onPlay, std::function<void()> onDelete, QObject* parent)
    : QObject(parent),
      m_digest(std::move(digest)),
      m_name(Text::preview(m_digest.name)),
      m_onPlay(std::move(onPlay)),
      m_onDelete(std::move(onDelete))
{
}

QString DigestRow::itemCountText(qint64 itemCount)
{
    return QString::number(itemCount) + QStringLiteral(" items");
}

QString DigestRow::durationText(qint64 durationEstimate)
{
    if (durationEstimate > 59)
        return QString::number(durationEstimate / 60) + QStringLiteral(" min");
    return QStringLiteral("<1 min");
}

QStringList DigestRow::visibleTags(const QStringList& tags)
{
    return tags.mid(0, maxTags);
}

QString DigestRow::ageText(const QDateTime& from, const QDateTime& now)
{
    const qint64 elapsed = std::abs(from.secsTo(now));
    qint64 months = 0;
    qint64 seconds = elapsed;
    // Under 28 days no month can have passed: the elapsed seconds say it all, with no time zone
    // work, which keeps the page's once-a-second refresh of every row cheap.
    if (elapsed >= 28 * 86400) {
        const QDateTime start = std::min(from, now).toLocalTime();
        const QDateTime end = std::max(from, now).toLocalTime();
        const QDate startDate = start.date();
        const QDate endDate = end.date();
        const QTime startTime = start.time();
        const QTime endTime = end.time();
        months = (endDate.year() - startDate.year()) * 12 + endDate.month() - startDate.month();
        const auto passes = [&](qint64 count) {
            const QDate date = startDate.addMonths(int(count));
            return date > endDate || (date == endDate && startTime > endTime);
        };
        // The difference of month numbers is one too high while the last month is incomplete. From
        // 31 January 10:00 to 1 March 09:00 in a common year it is 2, but 31 March lies past the
        // end, so 1 remains.
        if (months > 0 && passes(months))
            --months;
        // addMonths stops at a shorter month's last day, here 28 February. One day less one hour
        // then leaves 82800 seconds, and the text is "1 month, 23 hours".
        const QDate afterMonths = startDate.addMonths(int(months));
        seconds = std::max<qint64>(0, afterMonths.daysTo(endDate) * 86400 + startTime.secsTo(endTime));
    }

    const std::array<std::pair<qint64, const char*>, 6> units{{
        {months / 12, "year"},
        {months % 12, "month"},
        {seconds / 86400, "day"},
        {seconds % 86400 / 3600, "hour"},
        {seconds % 3600 / 60, "minute"},
        {seconds % 60, "second"},
    }};
    QStringList parts;
    for (const auto& [count, unit] : units) {
        if (count > 0 && parts.size() < 2)
            parts.append(unitText(count, unit));
    }
    return parts.isEmpty() ? unitText(0, "second") : parts.join(QStringLiteral(", "));
}

void DigestRow::setIsPlaying(bool playing)
{
    if (std::exchange(m_isPlaying, playing) != playing)
        emit isPlayingChanged();
}

void DigestRow::setIsPaused(bool paused)
{
    // The flag is stored even while the digest does not play, but without a signal, since
    // playButtonName reads it only when m_isPlaying is set.
    if (std::exchange(m_isPaused, paused) != paused && m_isPlaying)
        emit isPlayingChanged();
}

QString DigestRow::playButtonName() const
{
    const QString action = !m_isPlaying ? QStringLiteral("Play") : m_isPaused ? QStringLiteral("Resume") : QStringLiteral("Pause");
    return action + u' ' + m_name;
}

void DigestRow::setShowDelete(bool show)
{
    if (std::exchange(m_showDelete, show) != show)
        emit showDeleteChanged();
}

void DigestRow::setNow(const QDateTime& now)
{
    QString text = ageText(m_digest.createdAt, now);
    // A tick that leaves the text unchanged, such as one within the same minute of "2 hours, 23
    // minutes", ends here without a signal.
    if (text == m_ageText)
        return;
    m_ageText = std::move(text);
    emit ageTextChanged();
}

void DigestRow::play()
{
    if (m_onPlay)
        m_onPlay();
}

void DigestRow::remove()
{
    if (m_onDelete)
        m_onDelete();
}
