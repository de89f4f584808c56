/*
 * Launches the real application once in this process and checks its windows, shortcuts,
 * notifications and start-up events from inside. The tests share that application and the
 * process-wide services and settings, so what one leaves behind the next one meets; several
 * therefore put back a position, stop a reading or close the windows they opened. Input comes in
 * two ways: QTest keys handed straight to a Qt window, and keys and clicks injected at the X
 * server, which go to the window with the focus or under the pointer. Windows change state
 * asynchronously, so the steps wait for focus, exposure or a QPointer turned null before they go
 * on.
 */
#include <QDBusConnection>
#include <QFile>
#include <QPointer>
#include <QJsonObject>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <functional>
#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/KelvoraApp.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "services/AnalyticsService.h"
#include "reader/FocusReaderController.h"
#include "services/AuthService.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "views/SheetHost.h"
#include "platform/linux/XcbConnection.h"
#include "platform/XTestInjector.h"
#include "support/FakeNotificationServer.h"
#include "support/ProcessWindows.h"
#include "support/QuickWindowHost.h"
#include "support/ScopedWorkArea.h"
#include "support/SheetSettled.h"
#include "support/TestDesktop.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"

namespace {

// Looks at all depths below root by objectName, but not at root itself. The result is null when
// nothing has the name, so callers assert it before reading properties.
QObject* findNamed(QObject* root, const char* name)
{
    return root->findChild<QObject*>(QString::fromLatin1(name), Qt::FindChildrenRecursively);
}

// The top-level windows of the X server, from the bottom of the stack to its top.
QList<WId> stackingOrder()
{
    XcbConnection connection;
    QList<WId> windows;
    // The reply is one malloc'ed block that the caller owns. The children array points into it, so
    // the ids are copied out before the block is freed.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection.get(), xcb_query_tree(connection.get(), connection.root()), nullptr);
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The X protocol lists children bottom-most first, so a greater index in the result means
    // nearer the top.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        windows.append(children[i]);
    std::free(tree);
    return windows;
}

// Asks the window to close as a window manager does: WM_DELETE_WINDOW in WM_PROTOCOLS.
void closeThroughTheWindowManager(WId window)
{
    XcbConnection x;
    // Zeroed first, so the data words not set below go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 says the payload is 32-bit words, which is why the fields are filled through
    // data32.
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here this very process; Qt then handles it in its event loop, so the caller has to
    // keep that loop running to see the window close.
    xcb_send_event(x.get(), 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // The connection ends with this function, so the request has to reach the server before that.
    x.sync();
}

// Where the X server shows `window`: its client area in root-window pixels.
QRect onServer(const QWindow* window)
{
    // Asks the server rather than QWindow::geometry(), which can already hold a requested position
    // that the server has not applied yet.
    return frameOnServer(XcbConnection(), static_cast<xcb_window_t>(window->winId()));
}

// One launched application for the whole file: the start-up sequence runs once per process.
class StartupTest : public ::testing::Test {
protected:
    // The log capture is in place before launch(), because StartUpRanItsSequence later reads the
    // lines written during the launch. Waiting for exposure here lets the tests begin with a main
    // window that is already on the screen.
    static void SetUpTestSuite()
    {
        log = new LogCapture;
        app = new KelvoraApp(desktop.desktop(), NotificationCenter::shared(), AppServices::shared());
        app->launch();
        ASSERT_TRUE(app->mainWindow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow()));
    }
    static void TearDownTestSuite()
    {
        // The application goes first, while the log capture and the static desktop it was given
        // still exist.
        delete app;
        delete log;
    }

    static inline TestDesktop desktop;
    // Refers to the pasteboard inside desktop, so text a test puts here is what the application
    // finds when it pastes.
    static inline FakePasteboard& pasteboard = desktop.pasteboard;
    static inline KelvoraApp* app = nullptr;
    static inline LogCapture* log = nullptr;
};

TEST_F(StartupTest, MainWindowOpensAtItsSizeWithTheMenuCommands)
{
    QQuickWindow* window = app->mainWindow();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->minimumSize(), QSize(900, 600));
    EXPECT_EQ(window->title(), "Kelvora");

    QObject* paste = findNamed(window, "pasteAndReadAction");
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->property("text").toString(), "Paste and Read");
    EXPECT_EQ(paste->property("shortcut").value<QKeySequence>(), QKeySequence("Ctrl+Shift+V"));
    QObject* updates = findNamed(window, "checkForUpdatesAction");
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->property("text").toString(), QStringLiteral("Check for Updates…"));

    // Nobody is signed in: once the session has been looked up, the window asks to sign in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return findNamed(window, "loginView"); }, 10000));
}

TEST_F(StartupTest, CtrlShiftVPastesAndReads)
{
    // Has to be listening before the key is pressed, since it records posts as they happen.
    NotificationRecorder posted(NotificationCenter::shared(), NotificationName::pasteFromClipboard);
    pasteboard.setString("From the menu");
    app->bringForward();
    // Qt matches a window's shortcuts against the active window, so the key would do nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
    // QTest delivers the key inside this call, so the post can be checked on the next line without
    // waiting.
    QTest::keyClick(app->mainWindow(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(posted.posts, QList<QVariantMap>({{{"text", "From the menu"}}}));
}

TEST_F(StartupTest, StartUpRanItsSequence)
{
    EXPECT_TRUE(AnalyticsService::shared().isInitialized());
    QStringList sent;
    QJsonObject launched;
    // The names are gathered for the failure message; of the events called app_launched, the last
    // one found is kept for the platform check.
    for (const QJsonObject& event : AnalyticsService::shared().client().queuedEvents()) {
        sent.append(event["event"].toString());
        if (event["event"] == "app_launched")
            launched = event;
    }
    ASSERT_TRUE(sent.contains("app_launched")) << sent.join(", ").toStdString();
    EXPECT_EQ(launched["properties"].toObject()["platform"], "linux");
    // On an X11 display with XTest and XInput2 the desktop grants what the hotkeys need.
    EXPECT_TRUE(log->withPrefix("[App]").isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(StartupTest, WindowFollowsTheThemeSettingAtOnce)
{
    QQuickWindow* window = app->mainWindow();
    AppSettings& settings = AppSettings::shared();
    // The colour is read right after the setting is written, with no turn of the event loop
    // between, so a window that recoloured later would fail. Lightness runs from 0 to 255, and the
    // gap between 80 and 180 leaves room for shades without confusing dark with light.
    settings.setThemeMode(ThemeMode::Dark);
    EXPECT_LT(window->color().lightness(), 80);
    settings.setThemeMode(ThemeMode::Light);
    EXPECT_GT(window->color().lightness(), 180);
    settings.setThemeMode(ThemeMode::System);
}

TEST_F(StartupTest, StateReannouncesSessionAndSettingChanges)
{
    int announcements = 0;
    QObject::connect(&app->state(), &AppState::aboutToChange, [&] { ++announcements; });
    // Writing back the present speed still has to announce a change, and it leaves the setting as
    // it was. With the signal of the auth service on the next line that makes 2 announcements.
    AppSettings::shared().setVoiceSpeed(AppSettings::shared().voiceSpeed());
    emit AuthService::shared().aboutToChange();
    EXPECT_EQ(announcements, 2);
}

TEST_F(StartupTest, ReadSelectedTextReachesReadAloudOnALaterTurn)
{
    const auto starts = [] { return log->withPrefix("[InstantTTS] Text length"); };
    const qsizetype before = starts().size();
    // Of the three posts this one alone carries a string as its text; the next has a number and
    // the last has no text. One new reading is therefore expected from the three.
    NotificationCenter::shared().post(NotificationName::readSelectedText, {{"text", "Read me"}});
    NotificationCenter::shared().post(NotificationName::readSelectedText, {{"text", 7}});
    NotificationCenter::shared().post(NotificationName::readSelectedText, {});
    // Still unchanged straight after the posts: the reading must start from the event loop, not
    // inside post().
    EXPECT_EQ(starts().size(), before);
    QTRY_COMPARE(starts().size(), before + 1);
    // The 7 counts the characters of "Read me", space included. The number 7 in the second post,
    // read as text, would give a length of 1.
    EXPECT_EQ(starts().last(), "[InstantTTS] Text length: 7 chars, split into 1 chunk(s)");
    EXPECT_EQ(InstantTTSService::shared().currentText(), "Read me");
    // The speech service is shared by the process, so the reading is ended here rather than left
    // running into later tests.
    InstantTTSService::shared().stop();
}

// Opened by the menu command, fixed at its size; closed through the window manager it goes, and
// the next opening starts on General. Looking at every page rewrites no setting.
TEST_F(StartupTest, SettingsWindowOpensOnGeneralEachTimeAndRewritesNothing)
{
    QFile settingsFile(UserDefaults::standard().filePath());
    // Opens the file anew on each call, so the comparison at the end sees what is on the disk
    // then, not what was read before.
    const auto settingsOnDisk = [&] {
        settingsFile.open(QIODevice::ReadOnly);
        const QByteArray data = settingsFile.readAll();
        settingsFile.close();
        return data;
    };
    const QByteArray before = settingsOnDisk();

    // Twice, because the first round leaves the window on its last tab: the second shows that a
    // new opening does not remember it.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        app->bringForward();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app->mainWindow()));
        QTest::keyClick(app->mainWindow(), Qt::Key_Comma, Qt::ControlModifier);
        // Read straight after the key, so the shortcut must create the window at once. The
        // QPointer turns null when the window is destroyed, which the end of the round waits for.
        QPointer<QQuickWindow> window = app->settingsWindow();
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->title(), "Settings");
        EXPECT_EQ(window->size(), QSize(800, 600));
        EXPECT_EQ(window->minimumSize(), QSize(800, 600));
        EXPECT_EQ(window->maximumSize(), QSize(800, 600));
        QObject* view = findNamed(window, "settingsViewModel");
        ASSERT_TRUE(view);
        EXPECT_EQ(view->property("title").toString(), "General");
        // Tabs 0 to 4, with the pending events run after each so that the page's bindings and
        // delayed work get a chance to write a setting. Tab 4 is Support, the title checked below.
        for (int tab = 0; tab < 5; ++tab) {
            view->setProperty("selectedTab", tab);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(view->property("title").toString(), "Support");

        closeThroughTheWindowManager(window->winId());
        // Waits for the window's destruction, not just its hiding; otherwise the next round could
        // be handed the old window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    }
    EXPECT_EQ(settingsOnDisk(), before);
}

TEST_F(StartupTest, AClickOnADesktopNotificationBringsTheMainWindowForward)
{
    if (!QDBusConnection::sessionBus().isConnected() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's D-Bus and X server";
    // Takes the place of the desktop's notification server, so the test can read what was shown
    // and answer it with a click.
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRunning());
    // The main window is hidden and another window has the focus.
    QQuickWindow* window = app->mainWindow();
    // Hidden rather than merely covered, so the click on the notification has to show the window
    // as well as raise and activate it.
    window->hide();
    QLineEdit frontmost;
    frontmost.show();
    frontmost.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frontmost));
    ASSERT_FALSE(window->isVisible());

    NotificationService::shared().sendNotification(
        "Transcription Complete", "\"Talk\" has been transcribed and saved to your library.", "youtube-transcription-abc");
    // The log line marks the sending as complete; this wait also runs the event loop, which the
    // fake server in this process needs to answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->contains("[Notification] Sent: Transcription Complete"); }));
    ASSERT_EQ(server.shown.size(), 1);
    EXPECT_EQ(server.shown.first().summary, "Transcription Complete");

    server.click(server.shown.first().id);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(frontmost.isActiveWindow());
    EXPECT_TRUE(log->contains("[Notification] User tapped notification: youtube-transcription-abc"));
    // Being active does not prove being on top, so the stacking is checked too. The list holds
    // direct children of the root window, so both ids are found there as long as no window manager
    // has put the windows inside frames of its own.
    const QList<WId> stack = stackingOrder();
    ASSERT_TRUE(stack.contains(window->winId()));
    ASSERT_TRUE(stack.contains(frontmost.winId()));
    EXPECT_GT(stack.indexOf(window->winId()), stack.indexOf(frontmost.winId()));
}

} // namespace

// A user who dragged the main window low, with panels at the top and bottom of the screen, opens
// the settings and a sheet of them: each opens over its parent, moved up just enough to show whole.
TEST_F(StartupTest, SettingsAndTheirSheetsOpenOverTheirParentInsideTheWorkArea)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    // QRect::bottom() is top + height - 1, so this area ends at 32 + 1008 - 1 = 1039 and leaves 32
    // pixels at the top of the screen for a panel.
    const QRect workArea(0, 32, 1920, 1008);
    ScopedWorkArea panels(workArea);
    ASSERT_TRUE(panels.isApplied());
    QQuickWindow* main = app->mainWindow();
    app->bringForward();
    const QPoint before = main->position();
    // An 800 pixel high window placed at y 700 runs far below the work area, so a window centred
    // over it would not fit without being moved.
    main->setPosition(300, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return onServer(main).topLeft() == QPoint(300, 700); }, 10000));

    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    XTestInjector keys;
    keys.hold({XK_Control_L, XK_comma}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->settingsWindow() && app->settingsWindow()->isExposed(); }, 10000));
    QPointer<QQuickWindow> settings = app->settingsWindow();
    const QRect settingsFrame = onServer(settings);
    EXPECT_TRUE(workArea.contains(settingsFrame)) << settingsFrame.y();
    // Touching the bottom edge shows that it moved no further than needed: 600 pixels high and
    // ending at 1039, it starts at 440.
    EXPECT_EQ(settingsFrame.bottom(), workArea.bottom());
    // Sideways there is room, so it stays centred: a main window 1200 wide at x 300 has its centre
    // at 899, as do settings 800 wide at x 500. One pixel is allowed for rounding.
    EXPECT_NEAR(settingsFrame.center().x(), onServer(main).center().x(), 1);

    QQuickItem* change = QuickWindowHost::find(settings->contentItem(), QStringLiteral("languageRow"))
                             ->findChild<QQuickItem*>(QStringLiteral("changeButton"));
    ASSERT_TRUE(change);
    // From the item's own coordinates to the window's, then to the screen's, which is what the
    // injected pointer takes.
    const QPoint at = settings->mapToGlobal(change->mapToScene(QPointF(change->width() / 2, change->height() / 2)).toPoint());
    keys.click(at.x(), at.y());
    auto* languages = settings->findChild<SheetHost*>(QStringLiteral("languageSheet"));
    ASSERT_TRUE(languages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->window() && languages->window()->isExposed(); }, 10000));
    // A sheet still settling, or one whose size the server has not taken over yet, would give a
    // frame that is not its final one, so both are awaited before measuring.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetSettled(languages->window()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onServer(languages->window()).size() == languages->window()->size(); }, 10000));
    const QRect sheetFrame = onServer(languages->window());
    EXPECT_TRUE(workArea.contains(sheetFrame)) << sheetFrame.y() << " " << sheetFrame.height();
    EXPECT_NEAR(sheetFrame.center().x(), settingsFrame.center().x(), 1);

    // The sheet goes before the window it belongs to; then the main window returns to where it was
    // for the tests that follow.
    languages->setPresented(false);
    settings->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000));
    main->setPosition(before);
}

namespace {

// Ctrl+, from the main window, as a person presses it: the settings window opens and has the keys.
QPointer<QQuickWindow> openSettingsByKeys(KelvoraApp& app, XTestInjector& keys)
{
    app.bringForward();
    if (!QTest::qWaitForWindowActive(app.mainWindow()))
        return nullptr;
    keys.hold({XK_Control_L, XK_comma}, 150);
    // Waits for the focus and not just for the window, because the callers' next injected keys go
    // to whichever window has it. Null means that a wait ran out, which the callers assert.
    if (!QTest::qWaitFor([&] { return app.settingsWindow() && QGuiApplication::focusWindow() == app.settingsWindow(); },
                         10000))
        return nullptr;
    return app.settingsWindow();
}

// Clicks the middle of the item with the server's pointer. The item must already be in a window,
// and nothing may cover that point.
void clickOn(XTestInjector& hand, QQuickItem* item)
{
    const QPoint at =
        item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    hand.click(at.x(), at.y());
}

// Walks the visual parents, not the QObject ones. An item holds itself, and a null item is held by
// nothing, so a window without a focused item gives false.
bool holds(QQuickItem* ancestor, QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Escape closes the settings window wherever in it the keyboard is: as it opened, on a control
// that Tab reached, on a tab row a click left it on.
TEST_F(StartupTest, EscapeClosesTheSettingsWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    XTestInjector keys;
    // The cases capture keys by reference, so it is declared before them. An empty put tests false
    // below, and that case skips the wait for the focus to move.
    const struct {
        const char* keyboard;
        std::function<void(QQuickWindow&)> put; // none: left where the window put it
    } cases[] = {
        {"where the window put it", nullptr},
        {"on a control reached by Tab", [&](QQuickWindow&) { keys.hold({XK_Tab}, 120); }},
        {"on a tab row clicked",
         [&](QQuickWindow& window) {
             clickOn(keys, QuickWindowHost::find(window.contentItem(), QStringLiteral("tabRow_System")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyboard);
        QPointer<QQuickWindow> settings = openSettingsByKeys(*app, keys);
        ASSERT_TRUE(settings);
        if (c.put) {
            c.put(*settings);
            QQuickItem* view = QuickWindowHost::find(settings->contentItem(), QStringLiteral("settingsView"));
            // The view itself is ruled out because holds() counts an item as its own ancestor: the
            // focus has to have reached something inside it before Escape is pressed.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return settings->activeFocusItem() != view && holds(view, settings->activeFocusItem()); }, 10000));
        }
        keys.hold({XK_Escape}, 150);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000));
        // After a failed Escape the window is closed by hand, so that the next case still starts
        // with no settings window and is judged on its own.
        if (settings)
            settings->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000));
    }
}

// A sheet over the settings takes the first Escape alone; the next one closes the window.
TEST_F(StartupTest, EscapeClosesASheetOverTheSettingsFirst)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    XTestInjector keys;
    QPointer<QQuickWindow> settings = openSettingsByKeys(*app, keys);
    ASSERT_TRUE(settings);

    // The languages sheet, a window of its own over the settings.
    QQuickItem* change = QuickWindowHost::find(settings->contentItem(), QStringLiteral("languageRow"))
                             ->findChild<QQuickItem*>(QStringLiteral("changeButton"));
    ASSERT_TRUE(change);
    clickOn(keys, change);
    auto* languages = settings->findChild<SheetHost*>(QStringLiteral("languageSheet"));
    ASSERT_TRUE(languages);
    // Escape goes to the focused window, so pressing it before the sheet has the focus would test
    // the settings window instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages->window() && QGuiApplication::focusWindow() == languages->window(); },
                                10000));
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !languages->window() && QGuiApplication::focusWindow() == settings; }, 10000));
    // One more frame of the settings is waited for, so that a close set off by the first Escape
    // but carried out later would show before the pointer is checked.
    QSignalSpy drawn(settings.data(), &QQuickWindow::frameSwapped);
    settings->update();
    EXPECT_TRUE(drawn.wait(10000));
    ASSERT_TRUE(settings) << "the Escape that closed the sheet closed the settings too";

    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000));
}

// The "Kelvora" menu opened with a click and closed with Escape, the pointer resting on its title:
// the title goes back to unlit.
TEST_F(StartupTest, EscapeClosesAMenuAndLeavesItsTitleUnlit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    QQuickWindow* main = app->mainWindow();
    app->bringForward();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QQuickItem* title = QuickWindowHost::find(main->contentItem(), QStringLiteral("menuTitle"));
    ASSERT_TRUE(title);
    // The title keeps its menu in a property, which gives the test the menu that belongs to this
    // title.
    auto* menu = title->property("menu").value<QObject*>();
    ASSERT_TRUE(menu);
    XTestInjector hand;
    const QPoint at = main->mapToGlobal(title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
    // The pointer stays where it clicked, so the title is still hovered when Escape closes the
    // menu; hovering alone must not light it again.
    hand.click(at.x(), at.y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 10000));
    EXPECT_TRUE(title->property("highlighted").toBool());
    hand.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !title->property("highlighted").toBool(); }, 5000));
    // And stays so through the window's next frame.
    QSignalSpy drawn(main, &QQuickWindow::frameSwapped);
    main->update();
    ASSERT_TRUE(drawn.wait(10000));
    EXPECT_FALSE(title->property("highlighted").toBool());
}

// Ctrl+, opens the settings from whichever window of the program has the keyboard: here the
// reader, a window of its own that binds keys of its own.
TEST_F(StartupTest, CtrlCommaOpensTheSettingsFromTheReader)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    // An earlier test may have left its settings window closing or open. Without this, the wait
    // further down could be met by that one instead of a new one.
    if (QPointer<QQuickWindow> open = app->settingsWindow()) {
        open->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 10000));
    }
    FocusReaderController& reader = FocusReaderController::shared();
    reader.show(QStringLiteral("Reading slowly"), QStringLiteral("Some words to read."), std::nullopt, std::nullopt);
    QWindow* readerWindow = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // Found by object name among the program's top-level windows, and accepted once
            // exposed, since a window not yet on the screen cannot take the focus.
            if (window->objectName() == QLatin1String("focusReaderWindow") && window->isExposed())
                readerWindow = window;
        }
        return readerWindow != nullptr;
    }, 10000));
    readerWindow->requestActivate();
    // Activation is a request that the window system answers later. Until the reader has the
    // focus, Ctrl+, would reach another window and the test would not prove its point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == readerWindow; }, 10000));

    XTestInjector keys;
    keys.hold({XK_Control_L, XK_comma}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->settingsWindow() && app->settingsWindow()->isExposed(); }, 10000));
    reader.close();
    app->settingsWindow()->close();
}
