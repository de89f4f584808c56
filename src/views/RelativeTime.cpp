#include "views/RelativeTime.h"

#include "foundation/Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <array>

#include "foundation/Scheduler.h"

namespace {

struct Unit {
    double below;  // the unit applies while the elapsed seconds stay under this
    double length; // seconds in one unit
    const char* name;
};

constexpr std::array units{
    Unit{3600, 60, "minute"},
    Unit{86400, 3600, "hour"},
    Unit{604800, 86400, "day"},
    Unit{2592000, 604800, "week"},
};

// The locale's long date without its weekday and with the month abbreviated ("MMM d, yyyy" in
// English): Qt has no medium date style of its own.
QString mediumDatePattern(const QLocale& locale)
{
    static const QRegularExpression weekday(QStringLiteral("dddd[,\\s]*|[,\\s]*dddd"));
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return pattern.trimmed();
}

} // namespace

QString relativeTimeString(const QDateTime& from, const QDateTime& now)
{
    const double elapsed = double(from.msecsTo(now)) / 1000.0;
    if (elapsed < 60)
        return QStringLiteral("Just now");
    for (const Unit& unit : units) {
        if (elapsed < unit.below) {
            const qint64 count = qint64(elapsed / unit.length);
            return QStringLiteral("%1 %2%3 ago")
                .arg(count)
                .arg(QLatin1String(unit.name), count == 1 ? QString() : QStringLiteral("s"));
        }
    }
    const QLocale locale;
    return locale.toString(from.toLocalTime().date(), mediumDatePattern(locale));
}

QString relativeTimeString(const QDateTime& from)
{
    return relativeTimeString(from, Scheduler::shared().now());
}

QString relativeTimeString(const std::optional<QString>& iso8601, const QDateTime& now)
{
    const std::optional<QDateTime> date = iso8601 ? Text::parseInternetDateTime(*iso8601) : std::nullopt;
    return date ? relativeTimeString(*date, now) : QString();
}

QString relativeTimeString(const std::optional<QString>& iso8601)
{
    return relativeTimeString(iso8601, Scheduler::shared().now());
}
