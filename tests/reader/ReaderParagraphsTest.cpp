/*
 * Checks how raw text is split into paragraphs, how a paragraph is classed as heading, list item
 * or body, and what is shown of it. Tables hold the input beside the expected result, and a failed
 * row prints its name or its text. Splitting is tried by two routes, the whole text at once and a
 * stream read in steps, and both must give the same list. Further tests pin the limits for
 * headings, word counts and reading times, and put very large or odd strings through the same
 * functions.
 */
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "reader/ReaderParagraphs.h"

using namespace ReaderParagraphs;

namespace {

// An empty expected list means that the content holds no paragraph at all, as with blanks and line
// breaks alone.
struct SplitCase {
    const char* name;
    QString content;
    QStringList expected;
};

TEST(ReaderParagraphsTest, SplitsTextIntoParagraphs)
{
    // These 62 characters have no period, which alone would let the block join the short one
    // before it; the row that uses it shows that its length keeps it apart.
    const QString longNoPeriod = QStringLiteral("This block runs to well over fifty characters without any stop");
    const SplitCase cases[] = {
        {"title and subtitle join, sentence stays", "Heading\n\nSmall subtitle\n\nThe sentence ends here.",
         {"Heading Small subtitle", "The sentence ends here."}},
        {"a sentence cut by a blank line is joined", "The cat sat on\n\nthe mat",
         {"The cat sat on the mat"}},
        {"a second part with a period stays apart", "The cat sat on\n\nthe mat. Then left",
         {"The cat sat on", "the mat. Then left"}},
        {"a long block without a period stays its own paragraph", "Short bit\n\n" + longNoPeriod,
         {"Short bit", longNoPeriod}},
        {"an introduction and two bullets", "here are the fruits:\n- Apples\n- Pears",
         {"here are the fruits:", "- Apples", "- Pears"}},
        {"a fragment before a bullet block keeps its place", "Some fragment\n\n- one\n- two",
         {"Some fragment", "- one", "- two"}},
        {"numbered lines break, a two-digit number joins", "Steps.\n1. First\n2. Second\n10. Tenth",
         {"Steps.", "1. First", "2. Second 10. Tenth"}},
        {"a heading block joins its second line", "# Title\nand more text", {"# Title and more text"}},
        {"CRLF and CR line ends", "One.\r\n\r\nTwo.\rstill two", {"One.", "Two. still two"}},
        {"tabs and runs of spaces become one space", "A\t\tB    c.", {"A B c."}},
        {"blanks and line breaks only", " \n\t\n\r\n  ", {}},
        {"three or more line breaks act as one empty line", "First one.\n\n\n\nSecond one.",
         {"First one.", "Second one."}},
        // A line of blanks separates paragraphs as an empty line does.
        {"a blank-only line separates", "First one.\n \t \nSecond one.", {"First one.", "Second one."}},
        {"a line of no-break spaces separates", QString::fromUtf8("First one.\n\u00a0\nSecond one."),
         {"First one.", "Second one."}},
        // Numbers are not list markers.
        {"a decimal number is no marker", "Sales rose by\n3.5 million this year.",
         {"Sales rose by 3.5 million this year."}},
        {"a minus sign is no marker", "It was cold:\n-40 degrees at night.", {"It was cold: -40 degrees at night."}},
        {"a star before a digit is no marker", "Rated\n*5 stars by readers.", {"Rated *5 stars by readers."}},
        {"a heading line inside a block breaks", "Intro text here.\n## Section\nBody words.",
         {"Intro text here.", "## Section Body words."}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(paragraphs(c.content), c.expected) << c.name;
        // Read a paragraph at a time, a block that joins the one before still joins it.
        Stream stream(c.content);
        // A paragraph handed out before the block that joins it was read would leave an extra
        // entry here, so the comparison also catches a stream that lets go too early.
        QStringList parts;
        while (!stream.atEnd())
            parts += stream.next(1);
        EXPECT_EQ(parts, c.expected) << c.name;
    }
}

TEST(ReaderParagraphsTest, ClassifiesParagraphs)
{
    // The kind is judged on the raw text with its marker, while shown is what displayText leaves
    // of it. A marker needs text behind it: "1." alone is body and keeps its characters.
    const struct {
        const char* text;
        Kind kind;
        const char* shown;
    } cases[] = {
        {"Introduction", Kind::Heading, "Introduction"},
        {"introduction", Kind::Body, "introduction"},
        {"Fruits:", Kind::Heading, "Fruits:"},
        {"## Second Part", Kind::Heading, "Second Part"},
        {"# # Nested marks", Kind::Heading, "Nested marks"},
        {"The Four Capital Words", Kind::Heading, "The Four Capital Words"},
        {"By Jane Doe", Kind::Body, "By Jane Doe"},
        {"Photo: Getty Images", Kind::Body, "Photo: Getty Images"},
        {"News | World", Kind::Body, "News | World"},
        {"One Two Three Four Five Six Seven Eight Nine", Kind::Body, "One Two Three Four Five Six Seven Eight Nine"},
        {"Dear Reader Friend,", Kind::Body, "Dear Reader Friend,"},
        {"- apples", Kind::ListItem, "apples"},
        {"* pears", Kind::ListItem, "pears"},
        {"\u2022 plums", Kind::ListItem, "plums"},
        {"3. Third step", Kind::ListItem, "Third step"},
        // A capitalised bullet keeps its bullet row and loses its hyphen.
        {"- Apples", Kind::ListItem, "Apples"},
        {"- Red Apples", Kind::ListItem, "Red Apples"},
        {"1. Step One", Kind::ListItem, "Step One"},
        // Numbers keep their sign and decimals.
        {"-40 degrees at night", Kind::Body, "-40 degrees at night"},
        {"3.5 million people", Kind::Body, "3.5 million people"},
        {"1.", Kind::Body, "1."},
    };
    for (const auto& c : cases) {
        // The bullet takes three bytes in UTF-8, and decoding makes them the single character that
        // the marker check sees.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(kindOf(text), c.kind) << c.text;
        EXPECT_EQ(displayText(text), QString::fromUtf8(c.shown)) << c.text;
    }
    // A heading must be shorter than 80 characters: the same capital repeated 79 times passes, 80
    // times fails.
    EXPECT_FALSE(isHeading(QString(80, u'A')));
    EXPECT_TRUE(isHeading(QString(79, u'A')));
}

TEST(ReaderParagraphsTest, CountsWordsAndMinutes)
{
    EXPECT_EQ(wordCount("   "), 0);
    // Words are parted by spaces, not by line breaks or tabs: "one\ntwo\tthree" is one word and
    // "four" the second, and the double space adds no empty word.
    EXPECT_EQ(wordCount("one\ntwo\tthree  four"), 2);
    EXPECT_EQ(wordCount(" a  b "), 2);
    // Minutes are the words divided by 200 with the fraction dropped, and at least 1: 399 gives 1,
    // 400 gives 2, 599 still gives 2.
    const struct {
        qsizetype words, minutes;
    } times[] = {{0, 1}, {1, 1}, {199, 1}, {200, 1}, {399, 1}, {400, 2}, {599, 2}, {2000, 10}};
    for (const auto& t : times)
        EXPECT_EQ(readingMinutes(t.words), t.minutes) << t.words;
}

// Odd input is shaped in one pass: the checks stop early rather than walking whole lines.
TEST(ReaderParagraphsTest, HandlesHugeAndOddInput)
{
    const QString oneLine = QString(1'000'000, u'x');
    EXPECT_EQ(paragraphs(oneLine), QStringList{oneLine});
    EXPECT_EQ(kindOf(oneLine), Kind::Body);

    QString list;
    for (int i = 0; i < 100'000; ++i)
        list += QStringLiteral("- item\n");
    const QStringList items = paragraphs(list);
    // A wrong count ends the test here, because last() must not be called on an empty list.
    ASSERT_EQ(items.size(), 100'000);
    EXPECT_EQ(items.last(), "- item");

    QString tiny;
    for (int i = 0; i < 20'000; ++i)
        tiny += QStringLiteral("w\n\n");
    // Short blocks without a period keep joining even when the paragraph has grown far past fifty
    // characters: the limit is on the block that joins, not on what it joins. 20,000 letters with
    // 19,999 spaces between them make 39,999 characters.
    EXPECT_EQ(paragraphs(tiny).size(), 1);
    EXPECT_EQ(paragraphs(tiny).first().size(), 20'000 * 2 - 1);

    // A QString carries its own length, so a NUL in the middle must not cut the paragraph short.
    const QString withNul = QStringLiteral("Before") + QChar(0) + QStringLiteral("after.");
    EXPECT_EQ(paragraphs(withNul), QStringList{withNul});
    const QString hebrew = QString::fromUtf8("שלום עולם. זהו טקסט.");
    EXPECT_EQ(paragraphs(hebrew), QStringList{hebrew});
}

} // namespace
