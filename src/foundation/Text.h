#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>
#include <type_traits>

// Text helpers that count what a reader sees as characters (grapheme clusters), never
// UTF-16 units, plus the strict date parsing and number formatting the program relies on.
namespace Text {

// Number of grapheme clusters ("characters") in `text`.
qsizetype characterCount(const QString& text);
// The first `count` characters of `text` (all of it when shorter); never splits a cluster.
// Like isLongerThan, truncated and preview, it reads only the start of a long text.
QString prefix(const QString& text, qsizetype count);
// True when `text` holds more than `count` characters.
bool isLongerThan(const QString& text, qsizetype count);
// The first `count` characters of `text` followed by `mark` when the text goes on past them;
// the text itself otherwise.
QString truncated(const QString& text, qsizetype count, QStringView mark);
// How much of a text a list row shows, whatever the text's length.
constexpr qsizetype previewLength = 400;
// What a list row shows of a text that may be long: the text itself up to `count` characters;
// a longer one cut after at most `count` characters at the last blank (a word stays whole),
// followed by "…". Laying out megabytes for a row that shows a few lines would freeze the list.
QString preview(const QString& text, qsizetype count = previewLength);
// The last character of `text` (a whole cluster, combining marks included); empty for empty text.
QString lastCharacter(const QString& text);
// The text up to and including the `count`-th character (a whole cluster) that begins with one of
// `marks`; nothing when the text holds fewer such characters.
std::optional<QString> prefixThroughMark(const QString& text, qsizetype count, QStringView marks);
// Removes spaces and tabs (not line breaks) from both ends.
QString trimmedSpaces(const QString& text);
// Removes all white space, line breaks included, from both ends.
QString trimmedWhitespace(const QString& text);

// Strict ISO 8601: a date, a time (seconds and a fraction optional) and a zone ("Z" or
// "+hh:mm"/"-hh:mm"/"+hhmm") are all required. Returns UTC, or nothing.
std::optional<QDateTime> parseIso8601(const QString& text);
// An internet date-time (RFC 3339): seconds required, a fraction optional, and "Z" or
// "+hh:mm"/"-hh:mm". Returns UTC, or nothing.
std::optional<QDateTime> parseInternetDateTime(const QString& text);
// UTC with milliseconds, e.g. "2026-12-12T11:00:00.123Z".
QString formatIso8601(const QDateTime& dateTime);
// UTC in whole seconds, e.g. "2026-12-12T11:00:00Z" (a fraction is dropped); the form of the
// local JSON files.
QString formatIso8601Seconds(const QDateTime& dateTime);
// Only the form formatIso8601Seconds writes: no fraction, no zone but "Z". Returns UTC, or nothing.
std::optional<QDateTime> parseIso8601Seconds(const QString& text);

// A UUID written as 36 characters with hyphens, in either case; nothing for any other text.
std::optional<QUuid> parseUuid(const QString& text);
// The host of an address exactly as written (QUrl lower-cases it): what lies between "://" and
// the path, query or fragment, without user information or port; empty without "://".
QString rawHost(const QString& url);

// A UUID as 36 upper-case characters with hyphens.
QString uuidText(const QUuid& id);
// A new random UUID in that form.
QString newUuidText();

// printf-style formatting of one number, e.g. format("%.1f", 2.25) -> "2.2" (C locale).
QString format(const char* pattern, double value);
QString format(const char* pattern, long long value);
// Other integer types (int, unsigned, ...) would make the two overloads above ambiguous.
template<typename Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, long long>)
QString format(const char* pattern, Integer value)
{
    return format(pattern, static_cast<long long>(value));
}

} // namespace Text
