#include "foundation/Text.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>
#include <string>
#include <string_view>
#include <type_traits>

namespace Text {
namespace {

// The first `limit` grapheme clusters of a text: how many there are (fewer when the text is
// shorter) and the offset just after the last of them.
struct ClusterWalk {
    qsizetype count = 0;
    qsizetype end = 0;
};

// Segments only a window at the start of `text`, grown until it holds `limit` clusters, so that
// the start of a text of megabytes costs what its first characters cost. A boundary at a
// window's end is no boundary of the text (a character may go on past it) and is not counted.
ClusterWalk walkClusters(QStringView text, qsizetype limit)
{
    // Most characters are one or two code units; a window this size nearly always suffices.
    qsizetype window = limit >= text.size() / 4 ? text.size() : limit * 4 + 16;
    for (;;) {
        const bool whole = window >= text.size();
        const QStringView part = whole ? text : text.first(window);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part.data(), part.size());
        ClusterWalk walk;
        while (walk.count < limit) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0 || (!whole && next == part.size()))
                break;
            walk.end = next;
            ++walk.count;
        }
        if (whole || walk.count == limit)
            return walk;
        window *= 2;
    }
}

// No more code units than `count`, so no more characters either: the short titles of a long list
// need no segmenting at all.
bool fitsIn(const QString& text, qsizetype count)
{
    return text.size() <= count;
}

template<typename Predicate>
QString trimmed(const QString& text, Predicate isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// ---- printf-style formatting ----

enum class Kind { None, Integer, Floating };

struct Pattern {
    std::string text; // with the one conversion's length modifier rewritten for its value
    Kind kind = Kind::None;
};

// Accepts literal text, "%%" and at most one integer or floating conversion; anything that
// would make snprintf read an argument we do not pass ("%s", "%*d", two conversions) is refused.
std::optional<Pattern> parsePattern(const char* pattern)
{
    static constexpr std::string_view flags = "-+ #0'";
    static constexpr std::string_view lengths = "hlLqjzt";
    static constexpr std::string_view integers = "diouxX";
    static constexpr std::string_view floatings = "fFeEgGaA";

    Pattern result;
    const std::string_view in(pattern);
    for (size_t i = 0; i < in.size(); ++i) {
        result.text += in[i];
        if (in[i] != '%')
            continue;
        if (i + 1 < in.size() && in[i + 1] == '%') {
            result.text += in[++i];
            continue;
        }
        if (result.kind != Kind::None)
            return std::nullopt;
        ++i;
        while (i < in.size() && (flags.find(in[i]) != std::string_view::npos || std::isdigit((unsigned char)in[i])
                                 || in[i] == '.'))
            result.text += in[i++];
        while (i < in.size() && lengths.find(in[i]) != std::string_view::npos)
            ++i;
        if (i >= in.size())
            return std::nullopt;
        if (integers.find(in[i]) != std::string_view::npos) {
            result.kind = Kind::Integer;
            result.text += "ll";
        } else if (floatings.find(in[i]) != std::string_view::npos) {
            result.kind = Kind::Floating;
        } else {
            return std::nullopt;
        }
        result.text += in[i];
    }
    return result;
}

template<typename Value>
QString printInCLocale(const std::string& pattern, Value value)
{
    // snprintf follows LC_NUMERIC, which QCoreApplication sets from the environment.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = uselocale(cLocale);
    char buffer[128];
    int length = std::snprintf(buffer, sizeof buffer, pattern.c_str(), value);
    QString result;
    if (length >= 0 && size_t(length) < sizeof buffer) {
        result = QString::fromUtf8(buffer, length);
    } else if (length >= 0) {
        std::string large(size_t(length) + 1, '\0');
        std::snprintf(large.data(), large.size(), pattern.c_str(), value);
        result = QString::fromUtf8(large.data(), length);
    }
    uselocale(previous);
    return result;
}

long long toLongLong(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<long long>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<long long>::min();
    return static_cast<long long>(value);
}

template<typename Value>
QString formatNumber(const char* pattern, Value value)
{
    const std::optional<Pattern> parsed = parsePattern(pattern ? pattern : "");
    if (!parsed) {
        qWarning("Text::format: unsupported pattern \"%s\"", pattern ? pattern : "");
        return {};
    }
    // A value of the other kind is converted rather than handed to snprintf as the wrong type.
    if (parsed->kind == Kind::Integer) {
        if constexpr (std::is_integral_v<Value>)
            return printInCLocale(parsed->text, static_cast<long long>(value));
        else
            return printInCLocale(parsed->text, toLongLong(value));
    }
    return printInCLocale(parsed->text, static_cast<double>(value));
}

} // namespace

qsizetype characterCount(const QString& text)
{
    return walkClusters(text, std::numeric_limits<qsizetype>::max()).count;
}

QString prefix(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    return text.left(walkClusters(text, count).end);
}

bool isLongerThan(const QString& text, qsizetype count)
{
    if (fitsIn(text, count))
        return false;
    return walkClusters(text, std::max<qsizetype>(count, 0)).end < text.size();
}

QString truncated(const QString& text, qsizetype count, QStringView mark)
{
    if (fitsIn(text, count))
        return text;
    const qsizetype end = walkClusters(text, std::max<qsizetype>(count, 0)).end;
    if (end == text.size())
        return text;
    QString shown = text.left(end);
    shown += mark;
    return shown;
}

QString preview(const QString& text, qsizetype count)
{
    if (fitsIn(text, count))
        return text;
    const QStringView whole(text);
    qsizetype cut = walkClusters(whole, std::max<qsizetype>(count, 0)).end;
    if (cut == whole.size())
        return text;
    // A word cut in two reads as a typo: end at the last blank instead, unless that would give
    // up more than half of what fits (one long word, or a script written without blanks).
    if (!whole.at(cut).isSpace()) {
        qsizetype blank = cut;
        while (blank > 0 && !whole.at(blank - 1).isSpace())
            --blank;
        if (blank > cut / 2)
            cut = blank;
    }
    while (cut > 0 && whole.at(cut - 1).isSpace())
        --cut;
    return whole.first(cut).toString() + QChar(u'\u2026');
}

std::optional<QString> prefixThroughMark(const QString& text, qsizetype count, QStringView marks)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    qsizetype found = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; start = next, next = finder.toNextBoundary()) {
        // The marks are single UTF-16 units, so a cluster's first unit is its first scalar here.
        if (marks.contains(text.at(start)) && ++found == count)
            return text.left(next);
    }
    return std::nullopt;
}

QString lastCharacter(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? QString() : text.mid(start);
}

QString trimmedSpaces(const QString& text)
{
    return trimmed(text, [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
}

QString trimmedWhitespace(const QString& text)
{
    return trimmed(text, [](QChar c) { return c.isSpace(); });
}

namespace {

// The moment a matched date-time names, in UTC. The groups: year, month, day, hour, minute,
// seconds (optional), fraction (optional), "Z", or the offset's sign, hours and minutes.
std::optional<QDateTime> dateTimeOf(const QRegularExpressionMatch& match)
{
    if (!match.hasMatch())
        return std::nullopt;

    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7);
    const int milliseconds = fraction.leftJustified(3, u'0', true).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    if (!match.hasCaptured(8)) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == u'-' ? -1 : 1);
    }
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace

std::optional<QDateTime> parseIso8601(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]+))?)?"
        "(?:(Z)|([+-])([0-9]{2}):?([0-9]{2}))$"));
    return dateTimeOf(pattern.match(text));
}

std::optional<QDateTime> parseInternetDateTime(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\\.([0-9]+))?"
        "(?:(Z)|([+-])([0-9]{2}):([0-9]{2}))$"));
    return dateTimeOf(pattern.match(text));
}

QString formatIso8601(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QString formatIso8601Seconds(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    return dateTime.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseIso8601Seconds(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})Z$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString format(const char* pattern, double value)
{
    return formatNumber(pattern, value);
}

QString format(const char* pattern, long long value)
{
    return formatNumber(pattern, value);
}

} // namespace Text

std::optional<QUuid> Text::parseUuid(const QString& text)
{
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return uuid;
}

QString Text::uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString Text::newUuidText()
{
    return uuidText(QUuid::createUuid());
}

QString Text::rawHost(const QString& url)
{
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (start < 0)
        return {};
    QString authority = url.mid(start + 3);
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const qsizetype end = authority.indexOf(authorityEnd);
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        authority.truncate(colon);
    return authority;
}
