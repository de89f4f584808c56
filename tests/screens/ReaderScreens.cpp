/*
 * Pictures the reader from its loading message, through an article in three themes, to its
 * settings, notes and menu, one state after another in a single window. The loading state has to
 * come first, since the article is handed over with the id that showLoading returned.
 */
#include <QGuiApplication>
#include <QQuickView>
#include <gtest/gtest.h>

#include "reader/FocusReaderView.h"
#include "support/OpenSheet.h"
#include "support/ReaderScreenFixture.h"
#include "support/ScreenCapture.h"

namespace {

// Blank lines part the blocks: a byline, a paragraph, a ## heading, a lead-in with its list and a
// closing line, so one short text shows several kinds of block.
constexpr const char* article =
    "By Mira Okafor\n\nMost of what we read arrives in pieces, and reading well asks for a page that stays still.\n\n"
    "## What a calm page needs\n\nA few things help:\n- Plain paragraphs\n- A narrow column\n\nNone of this is new.";

// The reader on the whole screen in each of its themes, with its settings and notes panels.
class ReaderScreens : public ReaderScreenFixture {
protected:
    void shoot(const QString& name)
    {
        settle();
        ScreenCapture::keepBoth(*readerWindow(), name);
    }
};

TEST_F(ReaderScreens, EveryThemeAndPanel)
{
    // contentLoaded passes this id back, which ties the article to the load it answers.
    const FocusReaderController::LoadId load =
        reader.showLoading(source, QStringLiteral("Fetching article..."));
    ASSERT_TRUE(waitForItem("loadingMessage"));
    ASSERT_TRUE(waitForFirstFrame());
    shoot("reader-loading");
    reader.contentLoaded(QStringLiteral("Notes on Calm Reading"), QString::fromUtf8(article), QStringLiteral("c1"), load);
    ASSERT_TRUE(waitForItem("paragraph_0"));
    for (const char* theme : {"light", "sepia", "dark"}) {
        readerView()->setTheme(QString::fromLatin1(theme));
        shoot(QStringLiteral("reader-theme-%1").arg(theme));
        ASSERT_NO_FATAL_FAILURE(openSettings());
        shoot(QStringLiteral("reader-theme-%1-settings").arg(theme));
        // Closed before the next theme is set, so that the theme's first picture has no panel on
        // it.
        readerView()->setShowSettings(false);
    }
    // The loop ends on "dark"; the notes and the menu are pictured in "light".
    readerView()->setTheme(QStringLiteral("light"));
    readerView()->setShowNotes(true);
    ASSERT_TRUE(waitForItem("notesPanel"));
    shoot("reader-notes-empty");
    readerView()->setShowNotes(false);
    QObject* menu = findUnder<QObject>(readerWindow(), QStringLiteral("aiActionsMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(clickItem(waitForItem("aiActionsButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 10000));
    shoot("reader-ai-actions-menu");
    QMetaObject::invokeMethod(menu, "close");
}

} // namespace
