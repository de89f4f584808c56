/*
 * Drives the focus reader's controller through showing, loading, closing and the Escape key, with
 * fake windows, a fake key monitor and a virtual scheduler in place of the desktop. Calls on the
 * controller leave their traces in the window records, the registered key handlers and the log,
 * and the tests read these back. A load is started with showLoading, whose returned value has to
 * be passed on with the result, so that a late result can be told from the current one. Work put
 * off to a later turn happens only when a test runs the scheduler.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "reader/FocusReaderController.h"
#include "reader/ReaderPalette.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakeReaderWindows.h"
#include "support/LogCapture.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"

namespace {

// The controller is built from the members above it, so they have to be declared first; they are
// then also destroyed after it.
class FocusReaderControllerTest : public ::testing::Test {
protected:
    TemporarySettings store;
    FakeReaderWindows windows;
    FakeKeyEventMonitor keys;
    VirtualScheduler scheduler;
    FocusReaderController reader{windows, keys, store.settings, scheduler};
    LogCapture log;

    // Filtered by prefix, so that lines logged by other code do not upset the exact comparisons.
    QStringList readerLog() const { return log.withPrefix("[FocusReader]"); }
};

TEST_F(FocusReaderControllerTest, ShowOpensANewWindowEachTime)
{
    // Set before show, because the background is handed over with the options when the window is
    // opened.
    store.settings.setFocusReaderTheme(FocusReaderTheme::Sepia);
    reader.show(QString("First"), "Text one.", QString("https://example.com/a"), QString("id-1"));
    ASSERT_EQ(windows.records.size(), 1);
    EXPECT_TRUE(reader.isShowing());
    EXPECT_EQ(windows.records[0]->options.background, ReaderPalette::backgroundColor(FocusReaderTheme::Sepia));

    // Two blanks count as text and open a window; only the empty string further down is turned
    // away. The missing title is logged as "Untitled" but stays nullopt in the controller.
    reader.show(std::nullopt, "  ", std::nullopt, std::nullopt);
    ASSERT_EQ(windows.records.size(), 2);
    // The earlier window is both taken off the screen and released, so only one reader is open at
    // a time.
    EXPECT_TRUE(windows.records[0]->orderedOut);
    EXPECT_TRUE(windows.records[0]->released);
    EXPECT_EQ(reader.content(), "  ");
    EXPECT_EQ(reader.title(), std::nullopt);
    EXPECT_EQ(reader.contentId(), std::nullopt);
    EXPECT_EQ(readerLog(), QStringList({"[FocusReader] Showing: First", "[FocusReader] Closed",
                                        "[FocusReader] Showing: Untitled"}));

    // An empty text leaves the open reader and its text alone.
    log.clear();
    reader.show(QString("Other"), "", std::nullopt, std::nullopt);
    EXPECT_EQ(windows.records.size(), 2);
    EXPECT_EQ(reader.content(), "  ");
    EXPECT_TRUE(readerLog().isEmpty());
}

TEST_F(FocusReaderControllerTest, LoadingThenContentOrError)
{
    reader.setLoadingMessage("Fetching...");
    // The returned value stands for this load, and contentLoaded below needs it to be accepted.
    const auto load = reader.showLoading(std::nullopt, "Preparing your reading...");
    EXPECT_TRUE(reader.isLoading());
    EXPECT_EQ(reader.sourceURL(), std::nullopt);
    // Without an address the log says "content" in its place.
    EXPECT_EQ(readerLog(), QStringList{"[FocusReader] Loading: content"});

    reader.contentLoaded(QString("Title"), "Body.", QString("c1"), load);
    EXPECT_FALSE(reader.isLoading());
    EXPECT_EQ(reader.title(), "Title");
    EXPECT_EQ(reader.sourceURL(), std::nullopt);
    EXPECT_EQ(readerLog().last(), "[FocusReader] Content loaded: Title");

    const auto second = reader.showLoading(QString("https://example.com"), "Loading article...");
    // Gives the reader a title and a text, so that the next load has something to clear.
    reader.contentLoaded(QString("Kept?"), "Previous.", std::nullopt, second);
    const auto third = reader.showLoading(QString("https://example.com/b"), "Loading article...");
    // An empty text ends the load as an error, and the title that came with it is not taken over:
    // title() is nullopt afterwards, neither "Ignored" nor "Kept?".
    reader.contentLoaded(QString("Ignored"), "", std::nullopt, third);
    EXPECT_EQ(reader.error(), "Couldn't extract readable content from this page");
    EXPECT_FALSE(reader.isLoading());
    EXPECT_EQ(reader.title(), std::nullopt);

    // reset leaves the loading message alone.
    reader.reset();
    // This is the message of the last showLoading; reset clears the error but not this.
    EXPECT_EQ(reader.loadingMessage(), "Loading article...");
    EXPECT_EQ(reader.error(), std::nullopt);
}

// A fetch the user has moved on from must not fill or fail the newer reader.
TEST_F(FocusReaderControllerTest, LateResultOfAnOlderLoadChangesNothing)
{
    const auto first = reader.showLoading(QString("https://a.example"), "Loading...");
    const auto second = reader.showLoading(QString("https://b.example"), "Loading...");
    EXPECT_NE(first, second);

    // The spies are set up after both loads have begun, so they count only what the late results
    // cause.
    QSignalSpy contentSpy(&reader, &FocusReaderController::contentChanged);
    QSignalSpy errorSpy(&reader, &FocusReaderController::errorChanged);
    // Both ways a load can end are tried with the outdated value, and neither may emit a signal or
    // end the second load.
    reader.contentLoaded(QString("Old"), "Old text.", QString("old"), first);
    reader.showError("Old failure", first);
    EXPECT_EQ(contentSpy.count(), 0);
    EXPECT_EQ(errorSpy.count(), 0);
    EXPECT_TRUE(reader.isLoading());
    EXPECT_EQ(reader.sourceURL(), "https://b.example");

    // A reader opened with `show` also outdates the load before it.
    reader.show(QString("Shown"), "Shown text.", std::nullopt, std::nullopt);
    // show hands out no value of its own, yet the second load, current until then, no longer
    // counts.
    reader.showError("Late failure", second);
    EXPECT_EQ(reader.error(), std::nullopt);
    EXPECT_EQ(reader.content(), "Shown text.");
}

TEST_F(FocusReaderControllerTest, CloseKeepsTheTextAndLogsOnce)
{
    // Closing without an open reader does nothing and logs nothing.
    reader.close();
    EXPECT_TRUE(readerLog().isEmpty());
    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    reader.close();
    reader.close();
    EXPECT_FALSE(reader.isShowing());
    EXPECT_EQ(reader.content(), "Text.");
    EXPECT_EQ(readerLog().count("[FocusReader] Closed"), 1);
    // Both kinds of key handler have to go with the reader; one left behind would go on receiving
    // Escape after the close.
    EXPECT_TRUE(keys.consumingHandlers.isEmpty());
    EXPECT_TRUE(keys.globalHandlers.isEmpty());
}

// The title bar's close is a close like any other: the next Escape is the application's again.
TEST_F(FocusReaderControllerTest, TitleBarCloseGoesThroughClose)
{
    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // The fake plays the user's click, and the controller then has to take the window down itself.
    windows.closeFromTitleBar();
    EXPECT_FALSE(reader.isShowing());
    EXPECT_TRUE(windows.records[0]->orderedOut);
    EXPECT_EQ(readerLog().last(), "[FocusReader] Closed");
    // False means that nobody consumed the key, so it reaches the application.
    EXPECT_FALSE(keys.pressInApplication(KeyCode::Escape));
}

TEST_F(FocusReaderControllerTest, EscapeClosesTheReader)
{
    // Without a reader, Escape goes to the application.
    EXPECT_FALSE(keys.pressInApplication(KeyCode::Escape));

    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // Only Escape is consumed; other keys pass through and leave the reader open.
    EXPECT_FALSE(keys.pressInApplication(KeyCode::A));
    EXPECT_TRUE(reader.isShowing());
    EXPECT_TRUE(keys.pressInApplication(KeyCode::Escape));
    EXPECT_FALSE(reader.isShowing());

    // In another application: closed on a later turn.
    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // This press reaches the global handler, which leaves the closing to the scheduler, so the
    // reader still shows until runPending.
    keys.press(KeyCode::Escape);
    EXPECT_TRUE(reader.isShowing());
    scheduler.runPending();
    EXPECT_FALSE(reader.isShowing());

    // While one of our windows has the keys the handler above has already dealt with it.
    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // With the focus in our windows the global handler has to hold back, or one press would be
    // acted on twice and could close a menu and the reader together.
    windows.hasFocus = true;
    keys.press(KeyCode::Escape);
    scheduler.runPending();
    EXPECT_TRUE(reader.isShowing());
}

// With a menu, card or panel over the text, Escape closes those one per press before the reader,
// from our own windows and from another application alike.
TEST_F(FocusReaderControllerTest, EscapeClosesWhatLiesOverTheTextFirst)
{
    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // Two pieces take two presses, 2 to 1 to 0, and only the third press closes the reader. Each
    // of the three is consumed.
    windows.records.last()->piecesOpen = 2;
    EXPECT_TRUE(keys.pressInApplication(KeyCode::Escape));
    EXPECT_TRUE(keys.pressInApplication(KeyCode::Escape));
    EXPECT_EQ(windows.records.last()->piecesOpen, 0);
    EXPECT_TRUE(reader.isShowing());
    EXPECT_TRUE(keys.pressInApplication(KeyCode::Escape));
    EXPECT_FALSE(reader.isShowing());

    reader.show(QString("T"), "Text.", std::nullopt, std::nullopt);
    // The same from another application, where each press needs its own turn of the scheduler
    // before its effect can be seen.
    windows.records.last()->piecesOpen = 1;
    keys.press(KeyCode::Escape);
    scheduler.runPending();
    EXPECT_EQ(windows.records.last()->piecesOpen, 0);
    EXPECT_TRUE(reader.isShowing());
    keys.press(KeyCode::Escape);
    scheduler.runPending();
    EXPECT_FALSE(reader.isShowing());
}

TEST_F(FocusReaderControllerTest, FullViewportSettingReachesTheWindow)
{
    // The setting is read anew at each show, and the last record is the window that this show
    // opened.
    for (const bool full : {false, true}) {
        store.settings.setFocusReaderFullViewport(full);
        reader.show(std::nullopt, "Text.", std::nullopt, std::nullopt);
        EXPECT_EQ(windows.records.last()->options.fullViewport, full);
    }
}

} // namespace
