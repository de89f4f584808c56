/*
 * Pins down the Text helpers: counting and cutting by visible characters, trimming, date-time
 * parsing and formatting, UUID text and printf-style numbers. Most tests walk a table of inputs
 * and expected results and print the input on failure, so a new edge case is usually one more row.
 * Refused input is expected as an empty optional from the parsers and as an empty string from
 * format. The locale test changes process-wide state and restores it before it checks its result.
 */
#include <clocale>
#include <gtest/gtest.h>
#include <limits>

#include "foundation/Text.h"
#include "support/LongTexts.h"

namespace {

// The characters a reader sees, built from code points so the source stays plain ASCII.
const QString kCombinedE = QStringLiteral("e\u0301");                                // é as e + accent
const QString kGrin = QString::fromUtf8("\xF0\x9F\x98\x80");                         // U+1F600, a surrogate pair
const QString kThumbTone = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");    // thumbs up + skin tone
const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                          "\xF0\x9F\x91\xA7");                      // man ZWJ woman ZWJ girl
const QString kFlagFR = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");       // regional indicators F R

} // namespace

TEST(Text, CharacterCountCountsGraphemeClusters)
{
    // Regional indicators pair up, so two flags in a row are four code points but two characters.
    // A CR LF pair counts as one.
    const std::pair<QString, qsizetype> cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {kCombinedE, 1},
        {kGrin, 1},
        {kThumbTone, 1},
        {kFamily, 1},
        {kFlagFR + kFlagFR, 2},
        {QStringLiteral("\r\n"), 1},
        {QStringLiteral("a") + kGrin + kCombinedE + QStringLiteral("b"), 4},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Text::characterCount(text), expected) << text.toStdString();
}

TEST(Text, PrefixNeverSplitsACluster)
{
    // Five characters in 14 UTF-16 units: 1 + 2 + 8 + 2 + 1. A cut by units could land inside an
    // emoji or between the e and its accent.
    const QString mixed = QStringLiteral("a") + kGrin + kFamily + kCombinedE + QStringLiteral("z");
    EXPECT_EQ(Text::prefix(mixed, 0), QString());
    // A negative count acts like zero, and a count beyond the end, as with 99 below, returns the
    // whole text.
    EXPECT_EQ(Text::prefix(mixed, -3), QString());
    EXPECT_EQ(Text::prefix(mixed, 1), QStringLiteral("a"));
    EXPECT_EQ(Text::prefix(mixed, 2), QStringLiteral("a") + kGrin);
    EXPECT_EQ(Text::prefix(mixed, 3), QStringLiteral("a") + kGrin + kFamily);
    EXPECT_EQ(Text::prefix(mixed, 4), QStringLiteral("a") + kGrin + kFamily + kCombinedE);
    EXPECT_EQ(Text::prefix(mixed, 5), mixed);
    EXPECT_EQ(Text::prefix(mixed, 99), mixed);
    EXPECT_EQ(Text::prefix(kGrin + kGrin, 1), kGrin);
}

// Only the start of a text is segmented, in a window that grows until it holds the characters
// asked for: characters of many code units must come out whole all the same.
TEST(Text, TheStartOfATextIsReadWholeCharactersAtATime)
{
    const QString heavy = QStringLiteral("e") + QString(30, QChar(0x0301)); // one character, 31 units
    QString text;
    for (int i = 0; i < 100; ++i)
        text += heavy;
    // The text is 3100 units long, so a window sized by the number of characters asked for would
    // hold only a few of them.
    EXPECT_EQ(Text::characterCount(text), 100);
    EXPECT_EQ(Text::prefix(text, 50), text.left(50 * heavy.size()));
    EXPECT_FALSE(Text::isLongerThan(text, 100));
    EXPECT_TRUE(Text::isLongerThan(text, 99));
    // The ending comes on top of the count: 99 characters stay and "..." follows. At exactly 100
    // nothing is cut, so nothing is added.
    EXPECT_EQ(Text::truncated(text, 99, u"..."), text.left(99 * heavy.size()) + "...");
    EXPECT_EQ(Text::truncated(text, 100, u"..."), text);
    EXPECT_EQ(Text::truncated(QString(), 0, u"..."), QString());
    // Something was cut here, so the ending stands alone; the empty text above lost nothing and
    // stays empty.
    EXPECT_EQ(Text::truncated(kGrin, 0, u"..."), QStringLiteral("..."));
}

TEST(Text, PreviewKeepsShortTextsAndEndsLongOnesAtABlank)
{
    const QString ellipsis(QChar(0x2026));
    struct Case {
        QString text;
        qsizetype count;
        QString preview;
    };
    // The cut moves back to a blank only within the second half of the count. "two words" at 5
    // gives "two w" and backs up to the blank at index 3; "a verylongword" at 10 has its blank at
    // index 1, too early, so ten characters stay.
    const Case cases[] = {
        {QString(), 5, QString()},
        {QStringLiteral("short"), 5, QStringLiteral("short")},
        {QStringLiteral("two words"), 3, QStringLiteral("two") + ellipsis},
        {QStringLiteral("two words"), 5, QStringLiteral("two") + ellipsis},
        {QStringLiteral("line\nbreak"), 7, QStringLiteral("line") + ellipsis},
        // Without a blank in the second half, the cut falls between characters.
        {QStringLiteral("unbroken"), 4, QStringLiteral("unbr") + ellipsis},
        {QStringLiteral("a verylongword"), 10, QStringLiteral("a verylong") + ellipsis},
        {kFamily + kFamily + kFamily, 2, kFamily + kFamily + ellipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::preview(c.text, c.count), c.preview) << c.text.toStdString() << " " << c.count;

    const QString transcript = LongTexts::prose(2'000'000);
    const QString preview = Text::preview(transcript);
    ASSERT_TRUE(preview.endsWith(ellipsis));
    // One more than the limit, for the ellipsis. The lower bound below holds because a cut never
    // backs up past the middle.
    EXPECT_LE(Text::characterCount(preview), Text::previewLength + 1);
    EXPECT_GT(Text::characterCount(preview), Text::previewLength / 2);
    EXPECT_TRUE(transcript.startsWith(preview.chopped(1)));
    // Without its ellipsis the preview has size() - 1 units, which is also the index of the first
    // unit left out. A blank there means no word was split.
    EXPECT_EQ(transcript.at(preview.size() - 1), u' ') << "the last word is whole";
}

TEST(Text, TrimmingSpacesKeepsLineBreaksTrimmingWhitespaceDoesNot)
{
    // The no-break space goes with the ordinary ones. At the end, trimmedSpaces removes the blank
    // and tab but stops at the line break, which also shields anything before it.
    const QString text = QStringLiteral(" \t\u00A0a b\n \t");
    EXPECT_EQ(Text::trimmedSpaces(text), QStringLiteral("a b\n"));
    EXPECT_EQ(Text::trimmedWhitespace(text), QStringLiteral("a b"));
    EXPECT_EQ(Text::trimmedSpaces(QStringLiteral("\nx\n")), QStringLiteral("\nx\n"));
    EXPECT_EQ(Text::trimmedWhitespace(QStringLiteral("\r\n x \r\n")), QStringLiteral("x"));
    EXPECT_EQ(Text::trimmedWhitespace(QStringLiteral(" \n ")), QString());
}

TEST(Text, ParseIso8601AcceptsFullDateTimesWithAZone)
{
    // Fractions are cut to milliseconds, not rounded: .999999 becomes .999, and .1 means 100 ms.
    // The offset is subtracted to reach UTC, so 03:04:05-0130 becomes 04:34:05, and 00:30 at
    // +01:00 falls in the previous year.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-01-02T03:04:05Z", "2026-01-02T03:04:05.000Z"},
        {"2026-01-02T03:04:05.123Z", "2026-01-02T03:04:05.123Z"},
        {"2026-01-02T03:04:05.1Z", "2026-01-02T03:04:05.100Z"},
        {"2026-01-02T03:04:05.123456789Z", "2026-01-02T03:04:05.123Z"},
        {"2026-01-02T03:04:05.999999Z", "2026-01-02T03:04:05.999Z"},
        {"2026-01-02T03:04Z", "2026-01-02T03:04:00.000Z"},
        {"2026-01-02T03:04:05+02:00", "2026-01-02T01:04:05.000Z"},
        {"2026-01-02T03:04:05-0130", "2026-01-02T04:34:05.000Z"},
        {"2026-01-01T00:30:00.5+01:00", "2025-12-31T23:30:00.500Z"},
        {"2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000Z"},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QDateTime> parsed = Text::parseIso8601(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        // Whatever offset was written, the result is in UTC.
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << text;
        EXPECT_EQ(Text::formatIso8601(*parsed), QString::fromLatin1(expected)) << text;
    }
}

TEST(Text, ParseIso8601RejectsAnythingIncompleteOrOutOfRange)
{
    // Besides incomplete forms and stray blanks, this holds values just past a limit: offset hour
    // 24 and minute 60, hour 24, second 60, year 0, and 29 February in 2026, which is no leap
    // year.
    const char* cases[] = {
        "",
        "garbage",
        "2026-01-02",
        "2026-01-02T03:04:05",
        "2026-01-02T03:04:05.123",
        "2026-01-02T03Z",
        "2026-01-02 03:04:05Z",
        " 2026-01-02T03:04:05Z",
        "2026-01-02T03:04:05Z ",
        "2026-1-2T03:04:05Z",
        "2026-01-02T03:04:05.Z",
        "2026-01-02T03:04:05+02",
        "2026-01-02T03:04:05+24:00",
        "2026-01-02T03:04:05+02:60",
        "2026-13-01T00:00:00Z",
        "2026-00-10T00:00:00Z",
        "2026-02-29T00:00:00Z",
        "2026-04-31T00:00:00Z",
        "2026-01-02T24:00:00Z",
        "2026-01-02T23:60:00Z",
        "2026-01-02T23:59:60Z",
        "0000-01-01T00:00:00Z",
    };
    for (const char* text : cases)
        EXPECT_FALSE(Text::parseIso8601(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
    // Digits of other scripts are not digits here.
    EXPECT_FALSE(Text::parseIso8601(QStringLiteral("\u0662\u0660\u0662\u0666-01-02T03:04:05Z")).has_value());
}

TEST(Text, FormatIso8601WritesUtcWithMilliseconds)
{
    const QDateTime utc(QDate(2026, 12, 12), QTime(11, 0, 0, 123), Qt::UTC);
    EXPECT_EQ(Text::formatIso8601(utc), QStringLiteral("2026-12-12T11:00:00.123Z"));
    // 13:00 at two hours ahead of UTC is 11:00 UTC, and 7 ms must be padded to .007.
    const QDateTime offset(QDate(2026, 12, 12), QTime(13, 0, 0, 7), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(Text::formatIso8601(offset), QStringLiteral("2026-12-12T11:00:00.007Z"));
    EXPECT_EQ(Text::formatIso8601(QDateTime()), QString());
    // QDateTime compares moments, so the parsed UTC value equals the original with its offset.
    EXPECT_EQ(Text::parseIso8601(Text::formatIso8601(offset)), offset);
}

// The form of the local JSON files: whole seconds and "Z", read back only in that form.
TEST(Text, Iso8601SecondsIsOneExactForm)
{
    // The 999 ms are dropped, not rounded up: the text says second 05, not 06.
    const QDateTime offset(QDate(2026, 12, 12), QTime(13, 0, 5, 999), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(Text::formatIso8601Seconds(offset), QStringLiteral("2026-12-12T11:00:05Z"));
    EXPECT_EQ(Text::formatIso8601Seconds(QDateTime()), QString());
    EXPECT_EQ(Text::parseIso8601Seconds(QStringLiteral("2026-12-12T11:00:05Z")),
              QDateTime(QDate(2026, 12, 12), QTime(11, 0, 5), Qt::UTC));
    // Even +00:00 and a .000 fraction are refused, although they name the same moment.
    for (const char* text : {"2026-12-12T11:00:05.000Z", "2026-12-12T11:00:05+00:00", "2026-12-12T11:00:05",
                             "2026-12-12T11:00Z", "2026-12-12 11:00:05Z", "2026-12-12T11:00:05z", "2026-02-30T11:00:05Z",
                             "2026-12-12T24:00:00Z", "2026-12-12T11:00:60Z", " 2026-12-12T11:00:05Z", ""})
        EXPECT_FALSE(Text::parseIso8601Seconds(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
}

// Internet date-times: seconds always, a fraction and an offset with a colon allowed.
TEST(Text, InternetDateTimesRequireSecondsAndAZone)
{
    const QDateTime moment(QDate(2025, 3, 4), QTime(9, 15), Qt::UTC);
    // The last row adds its offset back: 04:45:00.5 at -04:30 is 09:15:00.5 UTC.
    const QList<std::pair<const char*, QDateTime>> accepted{
        {"2025-03-04T09:15:00Z", moment},
        {"2025-03-04T09:15:00.123Z", moment.addMSecs(123)},
        {"2025-03-04T09:15:00.1234567Z", moment.addMSecs(123)},
        {"2025-03-04T10:15:00+01:00", moment},
        {"2025-03-04T04:45:00.5-04:30", moment.addMSecs(500)},
    };
    for (const auto& [text, expected] : accepted)
        EXPECT_EQ(Text::parseInternetDateTime(QString::fromLatin1(text)), expected) << text;
    // A time without seconds and an offset without a colon are refused here, while parseIso8601
    // accepts both.
    for (const char* text : {"2025-03-04T09:15Z", "2025-03-04T09:15:00", "2025-03-04", "2025-03-04T10:15:00+0100",
                             "2025-03-04T09:15:00.Z", "2025-03-04 09:15:00Z", "2025-03-04T09:15:00+24:00",
                             "2025-02-30T09:15:00Z", " 2025-03-04T09:15:00Z", "yesterday", ""})
        EXPECT_FALSE(Text::parseInternetDateTime(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
}

TEST(Text, NewUuidTextIsUpperCaseAndFresh)
{
    const QString first = Text::newUuidText();
    EXPECT_TRUE(Text::parseUuid(first).has_value());
    EXPECT_EQ(first, first.toUpper());
    EXPECT_NE(first, Text::newUuidText());
}

TEST(Text, FormatIsPrintfStyle)
{
    // 2.25 is exact in binary, so the tie goes to the even digit, 2.2; 2.35 is stored slightly
    // above its decimal value and gives 2.4. The number is converted to suit the pattern: %d cuts
    // 2.9 to 2 and takes the largest 64-bit integer whole, and %.1f accepts an integer.
    const std::pair<QString, QString> cases[] = {
        {Text::format("%.1f", 2.25), "2.2"},
        {Text::format("%.1f", 2.35), "2.4"},
        {Text::format("%.0f%%", 42.4), "42%"},
        {Text::format("%05.1f s", 3.14159), "003.1 s"},
        {Text::format("%.2e", 12345.0), "1.23e+04"},
        {Text::format("%d", 42), "42"},
        {Text::format("%d", std::numeric_limits<long long>::max()), "9223372036854775807"},
        {Text::format("%lld items", -7LL), "-7 items"},
        {Text::format("%x", 255u), "ff"},
        {Text::format("%d", 2.9), "2"},
        {Text::format("%.1f", 3LL), "3.0"},
        {Text::format("no number", 1.0), "no number"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(Text, FormatRefusesPatternsThatWouldReadOtherArguments)
{
    // format has a single number to pass. These patterns ask for a second argument, a pointer or a
    // character, or end before naming a conversion, and give an empty string.
    for (const char* pattern : {"%s", "%d %d", "%02ld:%02d", "%*d", "%.*f", "%n", "%c", "%p", "%"})
        EXPECT_EQ(Text::format(pattern, 1.0), QString()) << pattern;
}

TEST(Text, FormatIgnoresTheNumericLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    const QString formatted = Text::format("%.2f", 1234.5);
    // Restored before the check, so the decimal comma does not leak into later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(formatted, QStringLiteral("1234.50"));
}
