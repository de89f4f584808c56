#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderArticleAccessible.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeReaderWindows.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// The reader's article as a screen reader walks it: its pieces and its text, read the way a
// say-all reads, one boundary after the other from the start.
class ReaderArticleAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override { Scheduler::setShared(&scheduler); }
    void TearDown() override { Scheduler::setShared(nullptr); }

    void show(const QString& title, const QString& content)
    {
        reader.show(title, content, std::nullopt, QStringLiteral("c1"));
    }
    // The text stop's accessible object, owned as Qt owns the objects it hands out: it goes with
    // the stop.
    ReaderArticleAccessible& exposed()
    {
        auto* article = new ReaderArticleAccessible(&stop, &view);
        QAccessible::registerAccessibleInterface(article);
        return *article;
    }
    // Each piece a say-all speaks, from the start to the end.
    static QStringList readThrough(QAccessibleTextInterface* text, QAccessible::TextBoundaryType type)
    {
        QStringList said;
        int start = 0;
        int end = 0;
        for (int offset = 0; offset < text->characterCount() && said.size() < 100; offset = end)
            said.append(text->textAtOffset(offset, type, &start, &end));
        return said;
    }
    // The same from the end back to the start.
    static QStringList readBack(QAccessibleTextInterface* text, QAccessible::TextBoundaryType type)
    {
        QStringList said;
        int start = text->characterCount();
        int end = 0;
        while (start > 0 && said.size() < 100)
            said.prepend(text->textBeforeOffset(start, type, &start, &end));
        return said;
    }

    QTemporaryDir dataHome;
    NotesService notes{dataHome.path()};
    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    FakeReaderWindows windows;
    FakeKeyEventMonitor keys;
    VirtualScheduler scheduler;
    FocusReaderController reader{windows, keys, store.settings, scheduler};
    FocusReaderView view{reader, store.settings, tts, notes, {}};
    QQuickItem stop;
};

TEST_F(ReaderArticleAccessibleTest, TitleAndParagraphsAreOneTextReadInOrder)
{
    show(QStringLiteral("Calm Reading"), QStringLiteral("A calm page. It reads slowly.\n\nWhy It Helps\n\nThe eyes rest."));
    ReaderArticleAccessible& article = exposed();
    QAccessibleTextInterface* text = article.textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(article.role(), QAccessible::Document);
    EXPECT_EQ(article.text(QAccessible::Name), "Calm Reading");
    EXPECT_EQ(text->text(0, text->characterCount()),
              "Calm Reading\nA calm page. It reads slowly.\nWhy It Helps\nThe eyes rest.");

    // Each piece once, whole, never a line break alone, both ways.
    const struct {
        QAccessible::TextBoundaryType type;
        QStringList said;
    } cases[] = {
        {QAccessible::SentenceBoundary,
         {"Calm Reading\n", "A calm page. ", "It reads slowly.\n", "Why It Helps\n", "The eyes rest."}},
        {QAccessible::LineBoundary, {"Calm Reading\n", "A calm page. It reads slowly.\n", "Why It Helps\n", "The eyes rest."}},
    };
    for (const auto& walk : cases) {
        EXPECT_EQ(readThrough(text, walk.type), walk.said) << walk.type;
        EXPECT_EQ(readBack(text, walk.type), walk.said) << walk.type;
    }

    const struct {
        QAccessible::Role role;
        QString name;
        QString text;
    } pieces[] = {
        {QAccessible::Heading, "Calm Reading", "Calm Reading"},
        {QAccessible::Paragraph, "", "A calm page. It reads slowly."},
        {QAccessible::Heading, "Why It Helps", "Why It Helps"},
        {QAccessible::Paragraph, "", "The eyes rest."},
    };
    ASSERT_EQ(article.childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* piece = article.child(i);
        ASSERT_TRUE(piece && piece->textInterface()) << i;
        EXPECT_EQ(piece->role(), pieces[i].role) << i;
        EXPECT_EQ(piece->text(QAccessible::Name), pieces[i].name) << i;
        EXPECT_EQ(piece->textInterface()->text(0, piece->textInterface()->characterCount()), pieces[i].text) << i;
        EXPECT_EQ(article.indexOfChild(piece), i);
        EXPECT_EQ(piece->parent(), &article);
    }
}

// A new text, or a title that goes, is read anew: no piece of the old one is left.
TEST_F(ReaderArticleAccessibleTest, ANewTextReplacesThePieces)
{
    show(QStringLiteral("Calm Reading"), QStringLiteral("The first text."));
    ReaderArticleAccessible& article = exposed();
    QAccessibleInterface* old = article.child(1);
    ASSERT_TRUE(old);
    const QAccessible::Id oldId = QAccessible::uniqueId(old);

    show(QString(), QStringLiteral("Another text.\n\nWith two paragraphs."));
    EXPECT_EQ(QAccessible::accessibleInterface(oldId), nullptr);
    EXPECT_EQ(article.text(QAccessible::Name), "Article");
    ASSERT_EQ(article.childCount(), 2);
    EXPECT_EQ(article.child(0)->role(), QAccessible::Paragraph);
    QAccessibleTextInterface* text = article.textInterface();
    EXPECT_EQ(text->text(0, text->characterCount()), "Another text.\nWith two paragraphs.");
}

// The caret of the article as the keys of a document move it: a step of a line up or down, a jump
// to either end or to a heading, nothing more once it cannot go further. What the caret landed on
// is said where the line alone does not say it: a heading as one, the piece of a jump, or of a
// step that could not go on. A caret an assistive tool sets is where the next key starts.
TEST_F(ReaderArticleAccessibleTest, TheKeysOfADocumentMoveTheCaret)
{
    show(QStringLiteral("Calm Reading"), QStringLiteral("A calm page.\n\nWhy It Helps\n\nThe eyes rest.\n\n"
                                                        "Where To Begin\n\nOne page a day."));
    ReaderArticleAccessible& article = exposed();
    QAccessibleTextInterface* text = article.textInterface();
    ReaderArticle* caret = view.article();
    QSignalSpy moves(caret, &ReaderArticle::caretMoved);
    QSignalSpy said(caret, &ReaderArticle::landed);
    // Where the caret is, as "line: ..." or, after a jump, "jump: ...".
    const auto landed = [&] {
        int start = 0;
        int end = 0;
        const QString line = text->textAtOffset(text->cursorPosition(), QAccessible::LineBoundary, &start, &end);
        return (caret->jumped() ? QStringLiteral("jump: ") : QStringLiteral("line: ")) + line;
    };

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString landed; // empty: no move
        QString said;
    } steps[] = {
        {Qt::Key_Up, Qt::NoModifier, "", ""},
        {Qt::Key_Down, Qt::NoModifier, "line: A calm page.\n", ""},
        {Qt::Key_Down, Qt::NoModifier, "line: Why It Helps\n", "Why It Helps heading"},
        {Qt::Key_Up, Qt::NoModifier, "line: A calm page.\n", ""},
        {Qt::Key_End, Qt::NoModifier, "jump: One page a day.", "One page a day."},
        // A step that cannot go on says where the caret is.
        {Qt::Key_Down, Qt::NoModifier, "line: One page a day.", "One page a day."},
        {Qt::Key_Down, Qt::NoModifier, "", ""},
        {Qt::Key_Home, Qt::ControlModifier, "jump: Calm Reading\n", "Calm Reading heading"},
        {Qt::Key_H, Qt::NoModifier, "jump: Why It Helps\n", "Why It Helps heading"},
        {Qt::Key_H, Qt::NoModifier, "jump: Where To Begin\n", "Where To Begin heading"},
        {Qt::Key_H, Qt::NoModifier, "", ""},
        {Qt::Key_Down, Qt::NoModifier, "line: One page a day.", ""},
        {Qt::Key_H, Qt::ShiftModifier, "jump: Where To Begin\n", "Where To Begin heading"},
        {Qt::Key_H, Qt::ShiftModifier, "jump: Why It Helps\n", "Why It Helps heading"},
        {Qt::Key_H, Qt::ShiftModifier, "jump: Calm Reading\n", "Calm Reading heading"},
        {Qt::Key_End, Qt::ControlModifier, "jump: One page a day.", "One page a day."},
    };
    for (const auto& step : steps) {
        moves.clear();
        said.clear();
        const QString before = landed();
        EXPECT_TRUE(caret->press(step.key, int(step.modifiers))) << step.key;
        EXPECT_EQ(moves.size(), step.landed.isEmpty() ? 0 : 1) << step.key << " " << qPrintable(step.landed);
        EXPECT_EQ(landed(), step.landed.isEmpty() ? before : step.landed) << step.key;
        EXPECT_EQ(said.isEmpty() ? QString() : said.constLast().constFirst().toString(), step.said)
            << step.key << " " << qPrintable(step.landed);
    }
    // Keys of other uses pass on.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Left, Qt::NoModifier}, {Qt::Key_H, Qt::ControlModifier},
                                         {Qt::Key_Down, Qt::ShiftModifier}})
        EXPECT_FALSE(caret->press(key, int(modifiers))) << key;

    const int eyes = int(text->text(0, text->characterCount()).indexOf(QStringLiteral("eyes")));
    text->setCursorPosition(eyes);
    EXPECT_EQ(landed(), "line: The eyes rest.\n");
    caret->press(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(landed(), "line: Where To Begin\n");

    // A new text is read from its start, with nothing landed on.
    show(QStringLiteral("Calm Reading"), QStringLiteral("Another text."));
    EXPECT_EQ(landed(), "line: Calm Reading\n");
}

} // namespace
