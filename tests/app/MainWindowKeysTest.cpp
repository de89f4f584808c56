#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/XTestInjector.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/X11KeyEventMonitor.h"
#include "platform/linux/XTestKeyboard.h"
#include "support/ForeignClipboard.h"
#include "support/KeyReleaseCounter.h"
#include "support/KeyboardBundle.h"
#include "models/ContentItem.h"
#include "support/KeyStrokes.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/PixelMeasure.h"
#include "support/ScreenCapture.h"
#include "views/AppLayout.h"
#include "views/LoginView.h"
#include "views/SheetHost.h"
#include "views/library/LibraryView.h"

namespace {

// The main window on the test session's X server, in front, driven from the keyboard: another
// client owns the clipboard and the keys come through XTest, held as a person holds them.
class MainWindowKeysTest : public MainViewFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        accessibility = &keyboard.startAccessibility([](qint64) {});
        ASSERT_NO_FATAL_FAILURE(MainViewFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(toMainLayout());
        bringToFront(&host->window);
    }

    // Returns once the window itself has the keyboard. Waiting for it to be "active" is not
    // enough for a sheet: a window counts as active while its transient parent has the focus,
    // and keys the server sends to that parent, blocked by the modal sheet, are dropped.
    static void bringToFront(QWindow* window)
    {
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window; }, 10000));
    }
    // Returns once the window has had the whole shortcut, so that what it pasted is settled.
    void pressPaste()
    {
        const int before = releases.count();
        keys.hold({XK_Control_L, XK_v}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return releases.count() > before; }, 10000));
    }

    AppLayout* layout() { return host->findObject<AppLayout>(QStringLiteral("appLayoutModel")); }
    // The Home preview of an item, with the keyboard in it.
    void showPreview()
    {
        ContentItem item;
        item.id = QStringLiteral("c-7");
        item.title = QStringLiteral("Reading slowly");
        item.cleanText = QStringLiteral("Some words to read.");
        layout()->showPreview(QVariant::fromValue(item));
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("previewListenButton") && find("previewListenButton")->isVisible(); }, 10000));
    }
    void clickOnScreen(QQuickItem* item)
    {
        const QPoint at = item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        keys.click(at.x(), at.y());
    }
    // Pixels of the accent in the band where a focus ring is drawn, just outside `item`.
    int ringPixels(QQuickItem* item)
    {
        const QImage shot = ScreenCapture::grabWindow(host->window);
        const QRect edge = PixelMeasure::sceneRect(item);
        const QRect inner = edge.adjusted(-1, -1, 1, 1);
        const QColor accent = Theme::shared().accent();
        int count = 0;
        for (int y = edge.top() - 3; y <= edge.bottom() + 3; ++y) {
            for (int x = edge.left() - 3; x <= edge.right() + 3; ++x) {
                if (!inner.contains(x, y) && shot.rect().contains(x, y) && PixelMeasure::distance(shot.pixelColor(x, y), accent) <= 32)
                    ++count;
            }
        }
        return count;
    }
    static int ringPerimeter(QQuickItem* item) { return int(2 * (item->width() + item->height())); }

    KeyReleaseCounter releases{Qt::Key_V};
    KeyStrokes hand;
    X11KeyboardBundle keyboard{local.settings, local.center};
    XTestInjector keys;
};

TEST_F(MainWindowKeysTest, CtrlVSavesAWebAddressAndReadsOtherText)
{
    // A file manager's copy: not a page on the web, nothing is sent.
    putOnClipboard("file:///home/ada/report.pdf\r\n", "text/uri-list");
    pressPaste();
    putOnClipboard("https://example.com/articles/reading-slowly\r\n", "text/uri-list");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fetchedAddresses().isEmpty(); }, 10000));
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/reading-slowly"});

    putOnClipboard("  Read this aloud, please.\n", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return tts.isSpeaking();
    }, 10000));
    EXPECT_EQ(tts.currentTextOrEmpty(), "Read this aloud, please.");
    tts.stop();

    // Not UTF-8: nothing.
    putOnClipboard("\xff\xfe\xfd", "text/plain");
    pressPaste();
    backend.script({{"method", "POST"}, {"path", "/api/content/fetch"}, {"status", 500}});
    putOnClipboard("\nhttps://example.com/broken \n", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->showingError(); }, 10000));
    EXPECT_EQ(model->errorMessageOrEmpty(), "Server error: 500");
    EXPECT_EQ(fetchedAddresses().last(), "https://example.com/broken");
    EXPECT_FALSE(tts.isSpeaking());
}

TEST_F(MainWindowKeysTest, ATextFieldTakesCtrlVFirst)
{
    finish(auth->signOut());
    ASSERT_TRUE(shows(Screen::SignIn));
    bringToFront(&host->window);
    QQuickItem* field = host->find("emailField");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    putOnClipboard("https://example.com/articles/reading-slowly", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->property("text").toString().isEmpty(); }, 10000));
    EXPECT_EQ(field->property("text").toString(), "https://example.com/articles/reading-slowly");
    EXPECT_TRUE(fetchedAddresses().isEmpty());
}

TEST_F(MainWindowKeysTest, TheProgramsOwnPasteIntoTheWindowIsNeitherSavedNorRead)
{
    QStringList read;
    QObject::connect(&tts, &InstantTTSService::currentTextChanged, [&] { read.append(tts.currentTextOrEmpty()); });
    const int before = releases.count();
    accessibility->pasteText(QStringLiteral("https://example.com/articles/one"));
    accessibility->pasteText(QStringLiteral("A transcript of the practice dictation."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return releases.count() == before + 2; }, 10000));
    // The user's own paste afterwards is served, and is the only one.
    putOnClipboard("https://example.com/articles/reading-slowly", "text/plain");
    pressPaste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fetchedAddresses().isEmpty(); }, 10000));
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/reading-slowly"});
    clock->runPending(); // a read would start on the next turn
    EXPECT_TRUE(read.isEmpty()) << read.join('|').toStdString();
}

// Escape closes what is on top, one thing a press: the bell's popover, the Home preview, and of
// a sheet over a sheet first the upper one, then the other.
TEST_F(MainWindowKeysTest, EscapeClosesTheTopmostOnePerPress)
{
    ASSERT_TRUE(host->click("bellButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout()->showNotifications(); }, 10000));
    ASSERT_TRUE(hand.press({XK_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !layout()->showNotifications(); }, 10000)) << "the popover";

    ASSERT_NO_FATAL_FAILURE(showPreview());
    ASSERT_TRUE(hand.press({XK_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !layout()->showsPreview(); }, 10000)) << "the preview";

    ASSERT_TRUE(host->click("settingsButton"));
    QPointer<QQuickWindow> settings(host->findObject<SheetHost>(QStringLiteral("settingsSheet"))->window());
    ASSERT_TRUE(settings);
    QPointer<QQuickWindow> languages(openSheet(settings, QStringLiteral("languageSheet")));
    ASSERT_TRUE(languages);
    bringToFront(languages);
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return languages.isNull(); }, 10000));
    EXPECT_TRUE(settings) << "one sheet a press";
    bringToFront(settings);
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000));
    EXPECT_FALSE(model->showingSettings());
}

// The Home preview is modal: Tab goes round its own buttons and never reaches the page below.
TEST_F(MainWindowKeysTest, TabStaysInsideThePreview)
{
    ASSERT_NO_FATAL_FAILURE(showPreview());
    QQuickItem* preview = find("previewSheet");
    QSet<QString> reached;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(hand.press({XK_Tab}));
        QQuickItem* focused = host->window.activeFocusItem();
        ASSERT_TRUE(focused && preview->isAncestorOf(focused)) << (focused ? qPrintable(focused->objectName()) : "nothing");
        reached.insert(focused->objectName());
    }
    EXPECT_TRUE(reached.contains("previewListenButton")) << qPrintable(QStringList(reached.values()).join(", "));
    ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
    EXPECT_TRUE(preview->isAncestorOf(host->window.activeFocusItem()));
}

// Return saves the address typed in the Add URL sheet, once, and does nothing while the field is
// empty.
TEST_F(MainWindowKeysTest, ReturnInTheAddURLSheetSavesTheAddressOnce)
{
    model->setCurrentView(MainView::SidebarTab::Library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->click("addURLHeaderButton"); }, 10000));
    // The page's objects hang off its items, not off the window's objects.
    auto* sheet = findUnder<SheetHost>(host->root(), QStringLiteral("addURLSheetHost"));
    auto* library = findUnder<LibraryView>(host->root(), QStringLiteral("libraryViewModel"));
    ASSERT_TRUE(sheet && library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->window() && sheet->window()->isExposed(); }, 10000));
    QPointer<QQuickWindow> window(sheet->window());
    bringToFront(window);
    ASSERT_TRUE(hand.press({XK_Return}));
    EXPECT_TRUE(window) << "an empty address is not sent";

    library->setNewURL(QStringLiteral("https://example.com/articles/one"));
    keys.hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library->isAddingURL() && !fetchedAddresses().isEmpty(); }, 10000));
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/one"});
}

// After "Send a new code" the next code is typed straight into the code field.
TEST_F(MainWindowKeysTest, AfterSendANewCodeTheCodeFieldHasTheKeyboard)
{
    signOutAndWait();
    auto* login = findUnder<LoginView>(host->root(), QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    QQuickItem* email = find("emailField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return email->hasActiveFocus(); }, 10000));
    ASSERT_TRUE(hand.press({XK_Return}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->showOTPInput() && !login->isLoading(); }, 10000));
    QQuickItem* code = find("codeField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->hasActiveFocus(); }, 10000));

    clock->advance(LoginView::slowEmailHintDelayMs);
    QQuickItem* resend = find("sendNewCodeButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return resend->isVisible(); }, 10000));
    clickOnScreen(resend);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/auth/v1/otp").size() == 2 && !login->isLoading(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->hasActiveFocus(); }, 10000));
    ASSERT_TRUE(hand.press({XK_4}));
    EXPECT_EQ(code->property("text").toString(), "4");
}

// A ring shows around the control that Tab brought the focus to, in both appearances; a click
// leaves none, on a control that keeps the focus to itself or on one that takes it.
TEST_F(MainWindowKeysTest, TabShowsAFocusRingAndAClickLeavesNone)
{
    QQuickItem* toggle = find("sidebarToggle");
    QQuickItem* home = find("sidebarButtonHome");
    ASSERT_TRUE(toggle && home);
    for (const auto appearance : {ScreenCapture::Appearance::Light, ScreenCapture::Appearance::Dark}) {
        SCOPED_TRACE(ScreenCapture::nameOf(appearance));
        ScreenCapture::setAppearance(appearance);
        ASSERT_TRUE(hand.tabTo(toggle));
        EXPECT_GT(ringPixels(toggle), ringPerimeter(toggle) / 2) << "after Tab";
        ScreenCapture::keep(ScreenCapture::grabWindow(host->window),
                            QStringLiteral("focus-ring-%1").arg(ScreenCapture::nameOf(appearance)));

        const bool sidebarShown = model->showLibrary();
        clickOnScreen(toggle);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->showLibrary() != sidebarShown; }, 10000));
        EXPECT_LT(ringPixels(toggle), ringPerimeter(toggle) / 10) << "after a click on the focused button";
        clickOnScreen(toggle);
        const qreal sidebarWidth = sidebarShown ? 200 : 60;
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("sidebar")->width() == sidebarWidth; }, 10000));

        clickOnScreen(home);
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->hasActiveFocus(); }, 10000));
        EXPECT_LT(ringPixels(home), ringPerimeter(home) / 10) << "after a click on a sidebar button";
    }
}

} // namespace
