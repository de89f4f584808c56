/*
 * Checks the texts a content preview derives from a stored item: title, word count, date, site and
 * excerpt. The first two tests build whole sheets from item specs, to see which parts vanish when
 * a field is missing. The others call the static helpers directly with tables of input and
 * expected text. The excerpt takes most of the care, since it tidies blanks and line breaks and
 * also limits the length, and the two affect each other.
 */
#include <gtest/gtest.h>

#include "views/library/ContentPreviewSheet.h"
#include "views/library/LibraryItems.h"

namespace {

TEST(ContentPreviewSheetTest, MissingFieldsRemoveOnlyTheirLines)
{
    // Has an id and nothing else. Absent fields give empty texts, except the title, which falls
    // back to a word.
    ItemSpec bare{"a"};
    const ContentPreviewSheet empty(bare.item(), {}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(empty.displayTitle(), "Untitled");
    EXPECT_EQ(empty.wordCountText(), "");
    EXPECT_EQ(empty.dateText(), "");
    EXPECT_FALSE(empty.isListened());
    EXPECT_EQ(empty.sourceHost(), "");
    EXPECT_FALSE(empty.hasSummary());
    EXPECT_FALSE(empty.hasExcerpt());

    // The counterpart to the bare item: here the fields are present but empty or zero, and they
    // are not treated as missing. An empty title stays empty instead of turning into "Untitled",
    // and a count of 0 is written out.
    ItemSpec full{"b", "", "email", QStringList{}, "", std::nullopt, "Raw words", "2024-05-01T10:00:00.123Z", 0,
                  "https://news.example.org/2025/city-gardens?x=1"};
    // The tags are handed in separately, so the sheet shows "Generated" although the item's own
    // tag list is empty.
    const ContentPreviewSheet sheet(full.item(), {"Generated"}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(sheet.displayTitle(), "");
    EXPECT_EQ(sheet.wordCountText(), "0 words");
    EXPECT_FALSE(sheet.dateText().isEmpty());
    EXPECT_TRUE(sheet.isListened());
    EXPECT_EQ(sheet.sourceHost(), "news.example.org");
    EXPECT_EQ(sheet.tags(), QStringList{"Generated"});
    // An empty summary still shows its block.
    EXPECT_TRUE(sheet.hasSummary());
    EXPECT_EQ(sheet.excerpt(), "Raw words");
}

// For the clean text, empty counts as missing, so the raw text steps in. With neither, there is no
// excerpt and its text is empty, not null.
TEST(ContentPreviewSheetTest, TheTextFallsBackToRawTextWhenTheCleanTextIsEmpty)
{
    const struct {
        std::optional<QString> clean, raw;
        bool hasExcerpt;
        QString excerpt;
    } cases[] = {
        {"Clean", "Raw", true, "Clean"},
        {std::nullopt, "Raw", true, "Raw"},
        {"", "Raw", true, "Raw"},
        {"", std::nullopt, false, ""},
        {std::nullopt, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        ItemSpec spec{"a"};
        spec.cleanText = c.clean;
        spec.rawText = c.raw;
        const ContentPreviewSheet sheet(spec.item(), {}, QDateTime::currentDateTimeUtc());
        EXPECT_EQ(sheet.hasExcerpt(), c.hasExcerpt);
        EXPECT_EQ(sheet.excerpt(), c.excerpt);
    }
}

TEST(ContentPreviewSheetTest, TheExcerptCountsCharactersAsTheyAreSeen)
{
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // one character, four units
    // The letter e followed by a combining acute: one character to the reader, two UTF-16 units in
    // the string.
    const QString accent = QString::fromUtf8("e\xCC\x81");
    // The limit is 500 visible characters, counted after blanks are squeezed. 501 thumbs are 2004
    // units and must be cut to 2000, never inside a pair. 250 letters, 300 blanks and 249 letters
    // shrink to 250 + 1 + 249 = 500, so they stay whole and get no dots. With 499 letters, a run
    // of blanks and a "b" the total is 501, so the "b" gives way to the dots. The very long inputs
    // also check that leading blanks do not use up the limit.
    const struct {
        const char* name;
        QString text;
        QString excerpt;
    } cases[] = {
        {"500 characters stay whole", QString(500, u'a'), QString(500, u'a')},
        {"501 are cut", QString(501, u'a'), QString(500, u'a') + "..."},
        {"wide characters are not split", thumbs.repeated(501), thumbs.repeated(500) + "..."},
        {"combining marks stay with their letter", accent.repeated(500), accent.repeated(500)},
        {"one more combining character", accent.repeated(501), accent.repeated(500) + "..."},
        {"a long cluster at the window's edge", QString(499, u'a') + "e" + QString(5000, QChar(0x0301)) + "b",
         QString(499, u'a') + "e" + QString(5000, QChar(0x0301)) + "..."},
        {"ten megabytes", QString(10'000'000, u'w'), QString(500, u'w') + "..."},
        {"a run of blanks counts as one character", QString(499, u'a') + "\t\t  b", QString(499, u'a') + " ..."},
        {"blanks squeezed out leave room for more", QString(250, u'a') + QString(300, u' ') + QString(249, u'b'),
         QString(250, u'a') + " " + QString(249, u'b')},
        {"a megabyte of blanks before the words", QString(1'000'000, u' ') + "words", "words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentPreviewSheet::excerptOf(c.text), c.excerpt);
    }
}

// Mail, pasted text and PDFs break their lines by hand and indent with tabs: the preview runs
// the words of a paragraph on, so that its lines end where its width ends them.
TEST(ContentPreviewSheetTest, TheExcerptReadsAsRunningProse)
{
    const QString nbsp(QChar(0x00A0));
    // A single line break becomes a blank, and a run of empty lines becomes one empty line,
    // whichever line-end characters the text uses. A line that opens with a list or heading mark
    // keeps the break before it, but not the one after: "body" joins the heading above. The mark
    // needs a blank behind it, which is why "-40" runs on as prose. No-break spaces are left
    // alone, because turning them into plain ones would let a number part from its unit.
    const struct {
        const char* name;
        QString text;
        QString excerpt;
    } cases[] = {
        {"a paragraph wrapped by hand", "The city's gardens\nopened on Monday\nto everyone.",
         "The city's gardens opened on Monday to everyone."},
        {"wrapped by a mail program", "Dear Ada,\r\n\r\nThe plans are\r\nready.\r\n", "Dear Ada,\n\nThe plans are ready."},
        {"an old Mac's line ends", "one\rtwo\r\rthree", "one two\n\nthree"},
        {"tabs and runs of blanks", "Name\tDate\t\tPlace   and  more", "Name Date Place and more"},
        {"indented lines", "\tFirst line\n\t\tsecond line", "First line second line"},
        {"a blank line between paragraphs", "One.\n\nTwo.", "One.\n\nTwo."},
        {"many empty lines, some with blanks", "One.\n \n\t\n\n   \nTwo.", "One.\n\nTwo."},
        {"blanks at both ends", "\n\n  \tWords \n\n", "Words"},
        {"list items keep their lines", "Buy:\n- milk\n- eggs\n1. first\n2. second", "Buy:\n- milk\n- eggs\n1. first\n2. second"},
        {"a heading keeps its line", "Intro text\n# Part two\nbody", "Intro text\n# Part two body"},
        {"a minus in a wrapped line is no list", "It was\n-40 degrees", "It was -40 degrees"},
        {"a no-break space stays", "10" + nbsp + "km", "10" + nbsp + "km"},
        {"line and paragraph separators", QString("a") + QChar::LineSeparator + "b" + QChar::ParagraphSeparator +
                                              QChar::ParagraphSeparator + "c", "a b\n\nc"},
        {"only blanks", " \t\n ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentPreviewSheet::excerptOf(c.text), c.excerpt);
    }
}

// The host comes back without scheme, port or path. A file address, loose text, a malformed
// address and a missing one all give an empty string, so a caller needs one check for "no site".
TEST(ContentPreviewSheetTest, OnlyAnAddressWithAHostNamesASite)
{
    const struct {
        std::optional<QString> address;
        QString host;
    } cases[] = {
        {"https://www.example.com/a/b", "www.example.com"},
        {"http://127.0.0.1:8080/x", "127.0.0.1"},
        {"file:///home/ada/report.pdf", ""},
        {"not an address", ""},
        {"https://exa mple.com/", ""},
        {"", ""},
        {std::nullopt, ""},
    };
    // The fallback word tells a missing address from an empty one in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(ContentPreviewSheet::hostOf(c.address), c.host) << c.address.value_or("(none)").toStdString();
}

} // namespace
