/*
 * Drives the signed-in main window on an X server with XTest pointer and key events, then checks
 * the models, the Qt Quick items, the clipboard and the saved screenshots. The fixture brings the
 * window to the main layout, waits until it is active and keeps a pointer to its layout model.
 * Clicks by name wait for a drawn frame, map the item's centre to the screen, inject the button
 * and return once an event filter has counted the release. Timed behaviour follows a test clock
 * that is advanced by hand, while drawing and X events take real time and are polled with
 * timeouts. On platforms other than xcb the tests are skipped.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "support/ForeignClipboard.h"
#include "support/KeyReleaseCounter.h"
#include "support/MainViewFixture.h"
#include "support/ShortcutEditorPath.h"
#include "support/X11Screenshot.h"
#include "views/AppLayout.h"
#include "views/DictationHistoryRow.h"
#include "services/KeyboardShortcutService.h"
#include "views/SheetHost.h"

namespace {

// Counts the left-button releases that reach the window: a click has been handled once its
// release is counted.
class ReleaseCounter : public QObject {
public:
    // The filter sits on the application object, so it sees events before their receivers do. Qt
    // drops a destroyed filter object by itself, so no removal is needed.
    explicit ReleaseCounter(QWindow& window) : m_window(window) { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window passes a release on to items inside it, and those deliveries come through
        // this filter too. Comparing the receiver with the window counts one click once.
        if (event->type() == QEvent::MouseButtonRelease && watched == &m_window)
            ++m_count;
        // The event must still go on to the window, as the count is taken before the handling.
        // Tests poll the count on the same thread between event deliveries, so when they see the
        // new value the window has dealt with the release.
        return false;
    }

private:
    QWindow& m_window;
    int m_count = 0;
};

// The signed-in window on the test session's X server, used with the pointer and the keyboard
// through XTest, as a person uses it.
class AppLayoutX11Test : public MainViewFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the rest of the set-up is not run and the test body is
        // skipped. XTest input arrives through an X server; under another platform plugin the
        // waits for it would run out.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        // A fatal ASSERT returns only from the function it stands in. The wrapper makes the caller
        // stop as well; without it a test would go on after a failed step and read null items or
        // old state.
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
        releases = std::make_unique<ReleaseCounter>(host->window);
        // Injected keys go to the window that has the X input focus, so the window must be active
        // before a test presses one.
        host->window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host->window));
        // value<AppLayout*>() gives null when the property is absent or holds another type, which
        // the assertion below catches.
        layout = find("appLayout")->property("layoutModel").value<AppLayout*>();
        ASSERT_TRUE(layout);
    }

    // A left click as a person makes it: move there, press, hold a moment, release; returns once
    // the window has handled the release.
    void clickAt(QPointF scenePoint)
    {
        // Read before the press, so that releases from earlier clicks cannot end the wait: with 4
        // counted so far, the call returns at 5.
        const int before = releases->count();
        // XTest moves the pointer in screen coordinates. The scene point is first rounded to whole
        // pixels, so (47.5, 20.2) becomes (48, 20) before the window's position is added.
        const QPoint at = host->window.mapToGlobal(scenePoint.toPoint());
        pointer.moveTo(at.x(), at.y());
        pointer.sync();
        pointer.pressButton(1);
        pointer.sync();
        // qWait keeps the event loop running, so the window receives the move and the press while
        // the button is still down.
        QTest::qWait(120);
        pointer.releaseButton(1);
        pointer.sync();
        // The release travels through the X server and comes back as an event, so it has not been
        // delivered yet when releaseButton() returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases->count() > before; }, 10000));
    }
    static QPointF centreOf(QQuickItem* item)
    {
        // Mapping through the scene takes in the offsets of all parents, so a scrolled or nested
        // item gives the point where it now stands.
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    // The centre of a named item; fails the test when the window has no such item.
    void centreOf(const char* name, QPointF& centre)
    {
        // The result comes back through a reference because ASSERT macros need a function that
        // returns void. On failure the caller's point is left unchanged.
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name;
        centre = centreOf(item);
    }
    // A person clicks what the window shows: its latest state drawn, positions settled.
    void waitForFrame()
    {
        // The spy is connected before update(), so a quick frame is not missed. update() is needed
        // because an idle window draws nothing, and the wait would then time out.
        QSignalSpy drawn(&host->window, &QQuickWindow::frameSwapped);
        host->window.update();
        ASSERT_TRUE(drawn.wait(10000));
    }
    void click(const char* name)
    {
        // Drawing a frame first lets layouts and views place their items. A centre read earlier
        // could send the click to where the item used to be.
        ASSERT_NO_FATAL_FAILURE(waitForFrame());
        QQuickItem* item = find(name);
        // isVisible() is false when any parent is hidden, so an item on a page that is not shown
        // fails here and the click does not land on whatever covers its place. Opacity plays no
        // part in it.
        ASSERT_TRUE(item && item->isVisible()) << name;
        ASSERT_NO_FATAL_FAILURE(clickAt(centreOf(item)));
    }
    // Nothing is counted for a move, so this returns before the hover has taken effect. Tests poll
    // for what the hover brings up, such as a tooltip or a button fading in.
    void hover(const char* name)
    {
        ASSERT_NO_FATAL_FAILURE(waitForFrame());
        QPointF centre;
        ASSERT_NO_FATAL_FAILURE(centreOf(name, centre));
        const QPoint at = host->window.mapToGlobal(centre.toPoint());
        pointer.moveTo(at.x(), at.y());
        pointer.sync();
    }
    // Holds `key` as a person does; returns once the focused window has had its release.
    void press(xcb_keysym_t key, Qt::Key qtKey)
    {
        // The counter exists before the key goes down and only for this call, so each press waits
        // for its own release. The keysym says what is injected and the Qt key what is counted, so
        // both must name the same key, as XK_z and Qt::Key_Z do.
        KeyReleaseCounter released(qtKey);
        keys.hold({key}, 100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return released.count() > 0; }, 10000));
    }
    // A visible text anywhere in the window (tooltips live in the window's overlay).
    bool showsText(const QString& text, QQuickItem* item = nullptr)
    {
        // A call without an item starts at the window's root; the recursion passes each child and
        // stops at the first match.
        if (!item)
            item = host->window.contentItem();
        // A hidden or fully transparent item rules out everything below it. Only an opacity of
        // exactly 0 counts as transparent, so a tip that is still fading in is already found.
        if (!item->isVisible() || item->opacity() == 0)
            return false;
        // The match is exact. Items without a text property give an empty string, which equals
        // none of the texts searched for.
        if (item->property("text").toString() == text)
            return true;
        for (QQuickItem* child : item->childItems()) {
            if (showsText(text, child))
                return true;
        }
        return false;
    }
    // Walks from the item itself up to the nearest one whose object name ends in "Page". A field
    // on the Dictation page gives "dictationPage"; null, or an item outside the pages such as a
    // sidebar button, gives an empty string.
    static QString pageOf(QQuickItem* item)
    {
        for (; item; item = item->parentItem()) {
            if (item->objectName().endsWith("Page"))
                return item->objectName();
        }
        return {};
    }
    bool sidebarWidthIs(double width)
    {
        QQuickItem* sidebar = find("sidebar");
        // Polled, as the width need not reach its target at once. Half a pixel of difference is
        // allowed for: with a target of 60, 59.6 passes and 59.5 does not. False means the time
        // ran out.
        return QTest::qWaitFor([&] { return qAbs(sidebar->width() - width) < 0.5; }, 10000);
    }

    // What another application pastes from the clipboard; this program answers while it waits.
    static QString clipboardText()
    {
        // X11 keeps no copy of the clipboard: the program that owns it must hand over the data
        // when asked. If this program stopped handling events here, xclip would wait for an answer
        // that never came.
        return QString::fromUtf8(runXclip({"-o", "-selection", "clipboard"}));
    }
    // Home's dictations (the newest last) and reads, stored as the program stores them.
    void fillHome(const QStringList& dictations, const QStringList& reads)
    {
        // The last text gets the latest time. With four entries the first is dated 240 seconds
        // back and the last 60, so the last becomes row 0 on Home.
        for (int i = 0; i < dictations.size(); ++i) {
            DictationHistoryItem item;
            item.id = QUuid::createUuid();
            // Both texts are the same, so a row shows the expected words whichever of the two it
            // uses.
            item.polishedText = item.rawTranscript = dictations[i];
            item.createdAt = clock->now().addSecs(-60 * (dictations.size() - i));
            history->addItem(item);
        }
        // Each save is finished before the next begins, so the last title is the newest read and
        // comes up as readRow0.
        for (const QString& title : reads)
            ASSERT_TRUE(finish(api->saveTextContent(title + " text.", title, "text", std::nullopt)).succeeded());
        // The reads were saved through the api and not through the store, so the store has to load
        // again to take them in. A call with two empty lists does just this reload.
        store->reset();
        store->loadInitialData();
        settleStore();
        clock->runPending();
    }
    DictationHistoryRow* dictationRow(int index)
    {
        // Home's rows are named by position, so index 1 looks for "dictationRow1". Null means that
        // the row is not there yet, which lets tests poll with this call.
        QQuickItem* row = find(QStringLiteral("dictationRow%1").arg(index).toLatin1());
        return row ? row->property("row").value<DictationHistoryRow*>() : nullptr;
    }

    AppLayout* layout = nullptr;
    // Both injectors are members built with the fixture, so they are constructed before SetUp
    // decides whether to skip.
    XTestInjector pointer;
    XTestInjector keys;
    // Made in SetUp, because the counter needs the window and that exists only after the base
    // set-up.
    std::unique_ptr<ReleaseCounter> releases;
};

TEST_F(AppLayoutX11Test, PagesSwitchOnClickKeepTheirStateAndOnlyTheShownPageTakesClicks)
{
    // The order must match the values of SidebarTab: the loop compares the index with the current
    // view, so button 3, the Library, must give 3. A new tab needs its place here and a higher
    // loop bound.
    const char* buttons[] = {"sidebarButtonHome", "sidebarButtonDictation", "sidebarButtonSaved",
                             "sidebarButtonLibrary", "sidebarButtonDigests", "sidebarButtonPodcasts"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(buttons[i]);
        ASSERT_NO_FATAL_FAILURE(click(buttons[i]));
        EXPECT_EQ(static_cast<int>(model->currentView()), i);
    }

    // A word half typed on the Dictation page is still there after a visit elsewhere.
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonDictation"));
    ASSERT_NO_FATAL_FAILURE(click("subTab_Vocabulary"));
    // The field is waited for, since click() looks an item up once and fails when it does not
    // exist yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("newWordField") != nullptr; }, 10000));
    ASSERT_NO_FATAL_FAILURE(click("newWordField"));
    ASSERT_NO_FATAL_FAILURE(press(XK_z, Qt::Key_Z));
    ASSERT_NO_FATAL_FAILURE(press(XK_e, Qt::Key_E));
    ASSERT_NO_FATAL_FAILURE(press(XK_d, Qt::Key_D));
    EXPECT_EQ(find("newWordField")->property("text").toString(), "zed");
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonHome"));
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonDictation"));
    EXPECT_EQ(find("newWordField")->property("text").toString(), "zed");

    // The Library's account button sits under the Home page: a click there while Home shows
    // reaches nothing of the Library, so its menu stays shut.
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonHome"));
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    QPointF account;
    // Uses centreOf() and clickAt() because click() insists on a visible item, and this button is
    // on a page that is not shown.
    ASSERT_NO_FATAL_FAILURE(centreOf("accountButton", account));
    ASSERT_NO_FATAL_FAILURE(clickAt(account));
    // Gives a menu opened by the click a frame to appear in, so that the check below does not pass
    // merely by looking too early.
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    // Passes both when the menu has not been created and when it exists but is hidden.
    EXPECT_FALSE(find("accountMenu") && find("accountMenu")->isVisible());
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Home);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(model->screen(), Screen::MainLayout);

    // With the Library shown, the same button opens the account menu, and "Logout" signs out.
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonLibrary"));
    ASSERT_NO_FATAL_FAILURE(click("accountButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("logoutButton") && find("logoutButton")->isVisible(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(click("logoutButton"));
    ASSERT_TRUE(shows(Screen::SignIn));
}

TEST_F(AppLayoutX11Test, TabNeverLandsInAHiddenPage)
{
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonDictation"));
    ASSERT_NO_FATAL_FAILURE(click("subTab_Vocabulary"));
    // Holds the distinct items that had the focus. The size check after the loop is needed because
    // a focus that never moved would pass every check inside it.
    QSet<QQuickItem*> reached;
    for (int i = 0; i < 16; ++i) {
        ASSERT_NO_FATAL_FAILURE(press(XK_Tab, Qt::Key_Tab));
        QQuickItem* focus = host->window.activeFocusItem();
        reached.insert(focus);
        const QString page = pageOf(focus);
        // An empty name stands for the controls outside the pages, or for no focus at all. The
        // message reads the focus item only when the check fails, which takes a page name and so
        // an item that is not null.
        EXPECT_TRUE(page.isEmpty() || page == "dictationPage")
            << "Tab reached " << page.toStdString() << " " << focus->objectName().toStdString();
    }
    // Tab did travel: through the page's controls and the window's own.
    EXPECT_GE(reached.size(), 3);
}

TEST_F(AppLayoutX11Test, TheBellsPopoverCelebratesAndABurstNeverBlocksAClick)
{
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonSaved"));
    ASSERT_NO_FATAL_FAILURE(click("bellButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("celebrateButton") && find("celebrateButton")->isVisible(); }, 10000));
    // A click outside closes it.
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    QPointF card;
    ASSERT_NO_FATAL_FAILURE(centreOf("contentCard", card));
    ASSERT_NO_FATAL_FAILURE(clickAt(card));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout->showNotifications(); }, 10000));

    ASSERT_NO_FATAL_FAILURE(click("bellButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("celebrateButton") && find("celebrateButton")->isVisible(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(click("celebrateButton"));
    // The popover closes with the click, while the burst waits for the test clock. That clock
    // stands still until advance(200), so the check for no confetti does not depend on how fast
    // the test runs.
    EXPECT_FALSE(layout->showNotifications());
    EXPECT_FALSE(layout->showConfetti());
    clock->advance(200);
    ASSERT_TRUE(layout->showConfetti());
    // A fatal check, because first() below must not be called on an empty list.
    ASSERT_EQ(layout->confetti()->pieces().size(), 120);
    QQuickItem* root = find("appLayout");
    // The burst starts from the middle of the layout: a root 1200 wide puts the first piece at x =
    // 600.
    EXPECT_EQ(layout->confetti()->pieces().first().x, root->width() / 2);
    EXPECT_EQ(layout->confetti()->pieces().first().y, root->height() / 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("confettiPieces")->property("count").toInt() == 120; }, 10000));
    EXPECT_TRUE(saveX11Screenshot(host->window, "layout-burst"));

    // The sidebar, the toolbar and the pages all take clicks during the burst.
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonLibrary"));
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Library);
    // The burst cannot run out between these clicks, however long they take, because the clock
    // does not move before advance(4000). The second click also brings back the expanded sidebar
    // for the steps that follow.
    ASSERT_NO_FATAL_FAILURE(click("sidebarToggle"));
    EXPECT_FALSE(model->showLibrary());
    ASSERT_NO_FATAL_FAILURE(click("sidebarToggle"));
    EXPECT_TRUE(model->showLibrary());
    clock->advance(4000);
    EXPECT_FALSE(layout->showConfetti());
    EXPECT_TRUE(layout->confetti()->pieces().isEmpty());

    ASSERT_NO_FATAL_FAILURE(click("sidebarHeader"));
    // Unlike the popover's button, the header starts the burst with no delay on the clock.
    EXPECT_TRUE(layout->showConfetti());
    clock->advance(4000);

    // The profile button opens the settings and leaves the page alone.
    ASSERT_NO_FATAL_FAILURE(click("profileButton"));
    EXPECT_TRUE(model->showingSettings());
    // Still the Library, which was chosen during the burst.
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Library);
    model->setShowingSettings(false);
}

TEST_F(AppLayoutX11Test, CollapsedTheSidebarShowsIconsWithTooltipsInBothAppearances)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        const QString suffix = mode == ThemeMode::Dark ? "-dark" : "-light";
        SCOPED_TRACE(suffix.toStdString());
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, "layout-expanded" + suffix));

        ASSERT_NO_FATAL_FAILURE(hover("sidebarToggle"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsText("Collapse Sidebar"); }, 10000));
        ASSERT_NO_FATAL_FAILURE(click("sidebarToggle"));
        ASSERT_TRUE(sidebarWidthIs(60));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !find("productName")->isVisible(); }, 10000));
        for (const char* button : {"sidebarButtonHome", "sidebarButtonDigests", "settingsButton"}) {
            for (QQuickItem* part : find(button)->findChildren<QQuickItem*>()) {
                if (part->objectName() == "label" || part->objectName() == "betaBadge") {
                    // Polled for each part, since a label need not be hidden at the moment the
                    // sidebar reaches its narrow width.
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !part->isVisible(); }, 10000)) << button;
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(hover("sidebarButtonLibrary"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsText("Library"); }, 10000));
        // The tip stands beside the icon, clear of the rows above and below it.
        QQuickItem* library = find("sidebarButtonLibrary");
        // The tip is read as a plain object through its properties, with x and y taken relative to
        // the button. For a button at scene x 8 and 44 wide, a tip at x 52 starts at 60, to the
        // right of the button's edge at 52.
        const QObject* tip = library->findChild<QObject*>("sidebarTip");
        ASSERT_TRUE(tip);
        const QRectF tipArea = library->mapRectToScene(QRectF(tip->property("x").toReal(), tip->property("y").toReal(),
                                                              tip->property("width").toReal(), tip->property("height").toReal()));
        EXPECT_GE(tipArea.left(), library->mapRectToScene(library->boundingRect()).right());
        EXPECT_TRUE(saveX11Screenshot(host->window, "layout-collapsed-tip" + suffix));
        for (QQuickItem* row : library->parentItem()->childItems()) {
            // The row's own button and hidden rows are left out. Areas that merely touch at an
            // edge do not count as intersecting.
            if (row != library && row->isVisible())
                EXPECT_FALSE(tipArea.intersects(row->mapRectToScene(row->boundingRect()))) << row->objectName().toStdString();
        }
        ASSERT_NO_FATAL_FAILURE(hover("sidebarToggle"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return showsText("Expand Sidebar"); }, 10000));
        EXPECT_TRUE(saveX11Screenshot(host->window, "layout-collapsed" + suffix));

        // The dark pass begins like the light one, with the sidebar expanded and the popover
        // closed, so each pass has to restore both.
        ASSERT_NO_FATAL_FAILURE(click("sidebarToggle"));
        ASSERT_TRUE(sidebarWidthIs(200));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("productName")->isVisible(); }, 10000));

        ASSERT_NO_FATAL_FAILURE(click("bellButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("celebrateButton") && find("celebrateButton")->isVisible(); }, 10000));
        EXPECT_TRUE(saveX11Screenshot(host->window, "layout-popover" + suffix));
        // Here the bell itself closes the popover; the burst test closes it with a click outside.
        ASSERT_NO_FATAL_FAILURE(click("bellButton"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !layout->showNotifications(); }, 10000));
    }
}

TEST_F(AppLayoutX11Test, HomeRowsCopyDeleteAndPreviewAsAUserUsesThem)
{
    // Listed oldest first, so "first" is the newest and takes row 0. Four are stored so that row 2
    // still has one to show after a deletion.
    ASSERT_NO_FATAL_FAILURE(fillHome({"fourth", "third", "second", "first"}, {"Older read", "Newest read"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dictationRow(2) && find("readRow1"); }, 10000));
    EXPECT_EQ(dictationRow(0)->displayText(), "first");

    // A click on the row copies; the mark goes after a second and a half.
    ASSERT_NO_FATAL_FAILURE(click("dictationRow0"));
    EXPECT_EQ(clipboardText(), "first");
    EXPECT_TRUE(dictationRow(0)->showCopiedFeedback());
    // The mark is timed by the test clock, so it is still there after the slow trip through xclip
    // and goes only with this step.
    clock->advance(1500);
    EXPECT_FALSE(dictationRow(0)->showCopiedFeedback());

    // The delete button shows on hover; the fourth dictation moves up.
    ASSERT_NO_FATAL_FAILURE(hover("dictationRow0"));
    // Searched for inside row 0, because the name "deleteButton" does not say which row it belongs
    // to.
    QQuickItem* remove = QuickWindowHost::find(find("dictationRow0"), "deleteButton");
    ASSERT_TRUE(remove);
    // The button is shown by the opacity of its parent, which isVisible() does not reflect, so the
    // test waits for the full opacity of 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return remove->parentItem()->opacity() == 1; }, 10000));
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf(remove)));
    // Each poll also runs what is due on the test clock, as nothing else does so while the test
    // waits. The row is checked for null because it may be missing while the list changes.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return dictationRow(0) && dictationRow(0)->displayText() == "second";
    }, 10000));
    EXPECT_EQ(dictationRow(2)->displayText(), "fourth");
    EXPECT_TRUE(saveX11Screenshot(host->window, "home-light"));

    // A read opens the preview over the whole window, toolbar hidden; Listen plays it.
    ASSERT_NO_FATAL_FAILURE(click("readRow0"));
    ASSERT_TRUE(layout->showsPreview());
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("previewTitle") && find("previewListenButton"); }, 10000));
    EXPECT_EQ(find("previewTitle")->property("text").toString(), "Newest read");
    // fillHome() stores each read with its title plus " text." as the content, which gives this
    // excerpt.
    EXPECT_EQ(find("previewExcerpt")->property("text").toString(), "Newest read text.");
    EXPECT_FALSE(find("toolbar")->isVisible());
    // A click on the sheet's text is no click beside it.
    ASSERT_NO_FATAL_FAILURE(click("previewTitle"));
    EXPECT_TRUE(layout->showsPreview());
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, mode == ThemeMode::Dark ? "home-preview-dark" : "home-preview-light"));
    }
    // Copied before the click, because Listen closes the preview and its item may then be gone.
    const QString id = layout->previewItem()->id;
    ASSERT_NO_FATAL_FAILURE(click("previewListenButton"));
    EXPECT_FALSE(layout->showsPreview());
    EXPECT_TRUE(find("toolbar")->isVisible());
    ASSERT_TRUE(audioAskedFor(id));

    // A click beside the sheet, over the sidebar, only closes the preview.
    ASSERT_NO_FATAL_FAILURE(click("readRow1"));
    ASSERT_TRUE(layout->showsPreview());
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    QPointF besideTheSheet;
    ASSERT_NO_FATAL_FAILURE(centreOf("sidebarButtonLibrary", besideTheSheet));
    ASSERT_NO_FATAL_FAILURE(clickAt(besideTheSheet));
    EXPECT_FALSE(layout->showsPreview());
    // The click landed right above the Library's button. Had it gone through the sheet, the view
    // would now be the Library.
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Home);
}

TEST_F(AppLayoutX11Test, HomeCardsAndViewAllSwitchPagesAndALongDictationFolds)
{
    // The long text is listed first and is therefore the older one, so it takes row 1.
    ASSERT_NO_FATAL_FAILURE(fillHome({QString(50'000, u'w'), "short"}, {"A read"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dictationRow(1) && find("readRow0"); }, 10000));
    const struct {
        const char* control;
        MainView::SidebarTab page;
    } cases[] = {
        {"dictateCard", MainView::SidebarTab::Dictation},
        {"listenCard", MainView::SidebarTab::Library},
        {"viewAllDictations", MainView::SidebarTab::Dictation},
        {"viewAllReads", MainView::SidebarTab::Library},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // The controls are on Home and each case leaves that page, so every round has to start by
        // going back.
        ASSERT_NO_FATAL_FAILURE(click("sidebarButtonHome"));
        ASSERT_NO_FATAL_FAILURE(click(c.control));
        EXPECT_EQ(model->currentView(), c.page);
    }
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonHome"));

    // Folded: two lines; unfolded: all of it, selectable.
    QQuickItem* row = find("dictationRow1");
    QQuickItem* folded = QuickWindowHost::find(row, "foldedText");
    QQuickItem* whole = QuickWindowHost::find(row, "rowText");
    QQuickItem* expand = QuickWindowHost::find(row, "expandButton");
    ASSERT_TRUE(folded && whole && expand);
    ASSERT_TRUE(folded->isVisible());
    EXPECT_LE(folded->property("lineCount").toInt(), 2);
    EXPECT_FALSE(whole->isVisible());
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf(expand)));
    EXPECT_TRUE(dictationRow(1)->isExpanded());
    EXPECT_TRUE(whole->isVisible());
    // The full length shows that unfolding leaves nothing cut off.
    EXPECT_EQ(whole->property("text").toString().size(), 50'000);
    EXPECT_TRUE(whole->property("selectByMouse").toBool());
    AppSettings::shared().setThemeMode(ThemeMode::Dark);
    EXPECT_TRUE(saveX11Screenshot(host->window, "home-dark"));
}

TEST_F(AppLayoutX11Test, SavedRowsOpenTheirMenuOnARightClickInBothAppearances)
{
    for (const auto& [title, type] : {std::pair{"A web page", "url"}, {"A listened text", "listened"},
                                      {"An email", "email"}, {"Spoken audio", "audio"}})
        ASSERT_TRUE(finish(api->saveTextContent(QStringLiteral("Some words of %1.").arg(title), title, type,
                                                std::nullopt)).succeeded());
    // Adds nothing to Home; it is called to make the store load the four items just saved.
    ASSERT_NO_FATAL_FAILURE(fillHome({}, {}));
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonSaved"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("savedRow3"); }, 10000));
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, mode == ThemeMode::Dark ? "saved-dark" : "saved-light"));
    }

    // A right click opens the row's menu; its Listen reads that item.
    const QString id = store->content().first().id;
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    QPointF rowCentre;
    ASSERT_NO_FATAL_FAILURE(centreOf("savedRow0", rowCentre));
    const QPoint at = host->window.mapToGlobal(rowCentre.toPoint());
    pointer.moveTo(at.x(), at.y());
    // Pressed by hand, since clickAt() knows only the left button; 3 is the right one in X11. The
    // sign that the click was handled is the menu item showing, so no release is counted.
    pointer.pressButton(3);
    pointer.sync();
    QTest::qWait(120);
    pointer.releaseButton(3);
    pointer.sync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("savedListen") && find("savedListen")->isVisible(); }, 10000));
    EXPECT_TRUE(saveX11Screenshot(host->window, "saved-menu-dark"));
    ASSERT_NO_FATAL_FAILURE(click("savedListen"));
    ASSERT_TRUE(audioAskedFor(id));

    // A left click previews the row in the library's sheet, over the window.
    ASSERT_NO_FATAL_FAILURE(click("savedRow0"));
    auto* sheet = find("savedPage")->findChild<SheetHost*>(QStringLiteral("savedPreviewSheet"));
    ASSERT_TRUE(sheet);
    // The sheet has a window of its own, which must be on the screen before its items are searched
    // and drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->window() && sheet->window()->isExposed(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* title = QuickWindowHost::find(sheet->window()->contentItem(), "previewTitle");
        return title && title->property("text").toString() == store->content().first().title.value_or(QString());
    }, 10000));
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        AppSettings::shared().setThemeMode(mode);
        // waitForFrame() watches only the main window, so the sheet's window is asked for a frame
        // here, after the theme change and before the picture is taken.
        QSignalSpy drawn(sheet->window(), &QQuickWindow::frameSwapped);
        sheet->window()->update();
        ASSERT_TRUE(drawn.wait(10000));
        EXPECT_TRUE(saveX11Screenshot(host->window, mode == ThemeMode::Dark ? "saved-preview-dark" : "saved-preview-light"));
    }
}

// Times on Home, Saved and the Library age while the page is shown, and catch up when it shows
// again.
TEST_F(AppLayoutX11Test, HomeSavedAndLibraryTimesAgeOnTheClockWhileShown)
{
    ASSERT_NO_FATAL_FAILURE(fillHome({"A dictation"}, {}));
    ContentItem read;
    read.id = QStringLiteral("aging-read");
    read.title = QStringLiteral("An aging read");
    read.type = QStringLiteral("url");
    // Dated 60 seconds back, like the single dictation from fillHome(), so both rows on Home must
    // show the same age. The read is added to the store directly because fillHome() passes no time
    // for reads.
    read.createdAt = clock->now().addSecs(-60).toUTC().toString(Qt::ISODateWithMs);
    store->addContent(read);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("dictationRow0") && find("readRow0"); }, 10000));
    const auto shown = [&](const char* row, const char* time) {
        // A missing row or text gives an empty string, so the polls below carry on until it
        // appears.
        QQuickItem* text = find(row) ? QuickWindowHost::find(find(row), QString::fromLatin1(time)) : nullptr;
        return text ? text->property("text").toString() : QString();
    };
    const auto homeShows = [&](const QString& age) {
        return QTest::qWaitFor([&] {
            return shown("dictationRow0", "rowTime") == age && shown("readRow0", "readTime") == age;
        }, 10000);
    };
    const auto savedShows = [&](const QString& age) {
        return QTest::qWaitFor([&] { return shown("savedRow0", "savedTime") == age; }, 10000);
    };
    const auto libraryShows = [&](const QString& age) {
        return QTest::qWaitFor([&] { return shown("contentRow_0", "rowDate") == age; }, 10000);
    };
    ASSERT_TRUE(homeShows("1 minute ago"));

    // The items were one minute old, so 22 more make 23.
    clock->advance(22 * 60'000);
    EXPECT_TRUE(homeShows("23 minutes ago")) << qPrintable(shown("dictationRow0", "rowTime"));
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonSaved"));
    EXPECT_TRUE(savedShows("23 minutes ago")) << qPrintable(shown("savedRow0", "savedTime"));
    // Now 63 minutes old, shown as one hour: the rest is dropped.
    clock->advance(40 * 60'000);
    EXPECT_TRUE(savedShows("1 hour ago")) << qPrintable(shown("savedRow0", "savedTime"));
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, "saved-times-" + rawValue(mode)));
    }
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonLibrary"));
    EXPECT_TRUE(libraryShows("1 hour ago")) << qPrintable(shown("contentRow_0", "rowDate"));
    // Now 123 minutes old, which gives two full hours.
    clock->advance(60 * 60'000);
    EXPECT_TRUE(libraryShows("2 hours ago")) << qPrintable(shown("contentRow_0", "rowDate"));
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, "library-times-" + rawValue(mode)));
    }
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonHome"));
    // Home last showed 23 minutes and was hidden for the 100 that followed, so this checks that it
    // catches up on return.
    EXPECT_TRUE(homeShows("2 hours ago")) << qPrintable(shown("dictationRow0", "rowTime"));
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        AppSettings::shared().setThemeMode(mode);
        EXPECT_TRUE(saveX11Screenshot(host->window, "home-times-" + rawValue(mode)));
    }
}

// A click on a dictation's words copies all of them, folded or not, on Home as on the
// Dictation page; a drag over the unfolded text is left to select.
TEST_F(AppLayoutX11Test, AClickOnADictationsTextCopiesTheWholeText)
{
    // The text is 174 characters long and ends in a space, so the exact comparison with the
    // clipboard would also notice trimming.
    const QString longText = QStringLiteral("A long dictation that folds. ").repeated(6);
    ASSERT_NO_FATAL_FAILURE(fillHome({longText, "A short dictation"}, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dictationRow(1) != nullptr; }, 10000));
    // A point on the first words of a text, where a person aims.
    const auto onWords = [](QQuickItem* text) { return text->mapToScene(QPointF(12, 8)); };
    // Finds the text inside the named row, as the rows share their part names. It aims 12 by 8
    // pixels in from the corner, because the centre of a wide item can lie beyond a short text.
    const auto clickText = [&](const char* row, const char* part) {
        ASSERT_NO_FATAL_FAILURE(waitForFrame());
        QQuickItem* text = QuickWindowHost::find(find(row), QString::fromLatin1(part));
        ASSERT_TRUE(text && text->isVisible()) << row << " " << part;
        ASSERT_NO_FATAL_FAILURE(clickAt(onWords(text)));
    };
    const struct {
        const char* row;
        const char* part;
        QString copied;
    } cases[] = {
        {"dictationRow0", "rowText", "A short dictation"},
        {"dictationRow1", "foldedText", longText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // Cleared before each click, so that a text copied earlier cannot pass for this one.
        QGuiApplication::clipboard()->clear();
        ASSERT_NO_FATAL_FAILURE(clickText(c.row, c.part));
        EXPECT_EQ(clipboardText(), c.copied);
    }
    EXPECT_FALSE(QuickWindowHost::find(find("dictationRow0"), "rowText")->property("selectByMouse").toBool());

    // Unfolded, the whole text can be selected, and a click still copies all of it.
    QQuickItem* expand = QuickWindowHost::find(find("dictationRow1"), "expandButton");
    ASSERT_TRUE(expand);
    ASSERT_NO_FATAL_FAILURE(waitForFrame());
    ASSERT_NO_FATAL_FAILURE(clickAt(centreOf(expand)));
    ASSERT_TRUE(dictationRow(1)->isExpanded());
    EXPECT_TRUE(QuickWindowHost::find(find("dictationRow1"), "rowText")->property("selectByMouse").toBool());
    // Needed here above all: the clipboard already holds this same long text from the folded case.
    QGuiApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(clickText("dictationRow1", "rowText"));
    EXPECT_EQ(clipboardText(), longText);

    // The Dictation page's row, the same one, copies on its text too.
    ASSERT_NO_FATAL_FAILURE(click("sidebarButtonDictation"));
    // The Dictation page names its rows by item id and not by position, so the id is taken from
    // Home's row 0, the short dictation.
    const QString shortRow = QStringLiteral("dictationRow_") + dictationRow(0)->itemId();
    QGuiApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(clickText(shortRow.toLatin1().constData(), "rowText"));
    EXPECT_EQ(clipboardText(), "A short dictation");
}

// The session ends while the shortcut editor records in the settings sheet: the sheet goes with
// the signed-in window, and the editor's recording with it, so no key is kept for a dead editor.
TEST_F(AppLayoutX11Test, SigningOutEndsAShortcutRecordingInTheSettingsSheet)
{
    KeyboardShortcutService& shortcuts = KeyboardShortcutService::shared();
    ASSERT_NO_FATAL_FAILURE(click("profileButton"));
    auto* settings = host->findObject<SheetHost>(QStringLiteral("settingsSheet"));
    ASSERT_NO_FATAL_FAILURE(ShortcutEditorPath(pointer).startRecording(
        ShortcutEditorPath::shownIn(settings, QStringLiteral("shortcutsRow")), QStringLiteral("hands_free")));
    // The recording must be under way before the sign-out; otherwise the final check would pass
    // without anything having been stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shortcuts.isRecording(); }, 10000));

    signOutAndWait();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings->window(); }, 10000));
    EXPECT_FALSE(shortcuts.isRecording());
}

} // namespace
