#include <array>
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
#include "models/DictationHistoryItem.h"
#include "support/KeyStrokes.h"
#include "support/MainViewFixture.h"
#include "support/OpenSheet.h"
#include "support/PixelMeasure.h"
#include "support/RunningWindowManager.h"
#include "support/ScreenCapture.h"
#include "support/TabWalk.h"
#include "support/UserModes.h"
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
    // The settings' modes sheet, in front.
    QQuickWindow* openModes()
    {
        QQuickWindow* modes = nullptr;
        EXPECT_TRUE(host->click("settingsButton"));
        auto* settings = findUnder<SheetHost>(host->root(), QStringLiteral("settingsSheet"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return settings->window() && sheetSettled(settings->window()); }, 10000));
        if (settings->window())
            modes = openSheet(settings->window(), QStringLiteral("modesSheet"));
        EXPECT_TRUE(modes);
        if (modes)
            bringToFront(modes);
        return modes;
    }
    static int ringPerimeter(QQuickItem* item) { return int(2 * (item->width() + item->height())); }
    // Of each edge of `item`, the part a ring drawn just inside it covers in the accent, from 0 to
    // 1: top, bottom, left, right. A list clips what stands outside its rows, so their ring is
    // drawn inside.
    std::array<double, 4> innerRingCover(QQuickItem* item)
    {
        const QImage shot = ScreenCapture::grabWindow(host->window);
        const QRect edge = PixelMeasure::sceneRect(item);
        const QColor accent = Theme::shared().accent();
        const auto inked = [&](int x, int y, int dx, int dy) {
            for (int i = 0; i < 3; ++i) {
                if (shot.rect().contains(x + i * dx, y + i * dy) && PixelMeasure::distance(shot.pixelColor(x + i * dx, y + i * dy), accent) <= 32)
                    return 1;
            }
            return 0;
        };
        std::array<int, 4> count{};
        for (int x = edge.left(); x <= edge.right(); ++x) {
            count[0] += inked(x, edge.top(), 0, 1);
            count[1] += inked(x, edge.bottom(), 0, -1);
        }
        for (int y = edge.top(); y <= edge.bottom(); ++y) {
            count[2] += inked(edge.left(), y, 1, 0);
            count[3] += inked(edge.right(), y, -1, 0);
        }
        return {double(count[0]) / edge.width(), double(count[1]) / edge.width(), double(count[2]) / edge.height(),
                double(count[3]) / edge.height()};
    }

    // A dictation of a minute ago in the history.
    void addDictation()
    {
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.polishedText = item.rawTranscript = QStringLiteral("Remember the milk.");
        item.createdAt = clock->now().addSecs(-60);
        history->addItem(item);
        clock->runPending();
    }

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

// In the preview, Return and Enter press the button that has the keyboard, not Listen: Read in
// Calm Mode opens the reader, the close button only closes.
TEST_F(MainWindowKeysTest, ReturnInThePreviewPressesTheButtonWithTheKeyboard)
{
    QStringList opened;
    layout()->setCalmModeOpener(CalmModeOpener(
        [&](const QString& title, const QString&, const std::optional<QString>&, const QString&) { opened.append(title); }));
    const struct {
        const char* button;
        xcb_keysym_t key;
        QStringList opened;
    } cases[] = {
        {"previewReadButton", XK_Return, {"Reading slowly"}},
        {"previewReadButton", XK_KP_Enter, {"Reading slowly"}},
        {"previewCloseButton", XK_Return, {}},
        {"previewListenButton", XK_KP_Enter, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.key == XK_Return ? " Return" : " keypad Enter"));
        opened.clear();
        ASSERT_NO_FATAL_FAILURE(showPreview());
        ASSERT_TRUE(hand.tabTo(find(c.button)));
        ASSERT_TRUE(hand.press({c.key}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !layout()->showsPreview(); }, 10000));
        EXPECT_EQ(opened, c.opened);
    }
    // Only the last case listened.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        clock->runPending();
        return tts.currentTextOrEmpty() == "Some words to read.";
    }, 10000));
    tts.stop();
    EXPECT_EQ(backend.journal("/api/audio").size(), 1);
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

// Tab brings the ring to "Continue", then to "Verify", and Return or Enter presses each, once a
// press, as Space does: the code goes to the address, and a code of seven characters, which
// nothing verifies by itself, is verified.
TEST_F(MainWindowKeysTest, ReturnOrEnterPressesTheSignInButtonTheKeyboardReached)
{
    signOutAndWait();
    auto* login = findUnder<LoginView>(host->root(), QStringLiteral("loginViewModel"));
    ASSERT_TRUE(login);
    login->setEmail(QStringLiteral("ada@example.org"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("emailField")->hasActiveFocus(); }, 10000));
    const qsizetype signedInBefore = verifiedCodes().size();
    const struct {
        const char* button;
        xcb_keysym_t key;
        const char* path;
        // A code is tried as each of its three kinds.
        int requests;
    } steps[] = {
        {"continueButton", XK_Return, "/auth/v1/otp", 1},
        {"verifyButton", XK_KP_Enter, "/auth/v1/verify", 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        QQuickItem* button = find(step.button);
        ASSERT_TRUE(hand.tabTo(button));
        EXPECT_TRUE(button->findChild<QQuickItem*>(QStringLiteral("focusRing"))->isVisible());
        const qsizetype before = backend.journal(QString::fromLatin1(step.path)).size();
        ASSERT_TRUE(hand.press({step.key}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal(QString::fromLatin1(step.path)).size() > before; }, 10000));
        settle();
        EXPECT_EQ(backend.journal(QString::fromLatin1(step.path)).size(), before + step.requests);
        if (step.key == XK_Return) {
            ASSERT_TRUE(login->showOTPInput());
            login->setOtpCode(QStringLiteral("1234567"));
        }
    }
    EXPECT_EQ(verifiedCodes().mid(signedInBefore), QStringList(3, QStringLiteral("1234567")));
    EXPECT_EQ(login->errorText(), "Invalid verification code");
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


// Forty saved reads, newest first, for the lists to walk.
void fillStore(ContentStore& store, const QDateTime& now)
{
    for (int i = 0; i < 40; ++i) {
        ContentItem item;
        item.id = QStringLiteral("walk-%1").arg(i);
        item.title = QStringLiteral("Read number %1").arg(i);
        item.type = QStringLiteral("url");
        item.cleanText = QStringLiteral("Words of read %1.").arg(i);
        item.createdAt = now.addSecs(-60 * (i + 1)).toUTC().toString(Qt::ISODateWithMs);
        store.addContent(item);
    }
}

// The row the list's keys act on, shown whole between the list's edges.
bool currentRowShown(QQuickItem* list)
{
    auto* row = list->property("currentItem").value<QQuickItem*>();
    if (!row)
        return false;
    const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
    return inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5;
}
int currentIndex(QQuickItem* list) { return list->property("currentIndex").toInt(); }

bool holds(QQuickItem* ancestor, QQuickItem* item) { return item && (item == ancestor || ancestor->isAncestorOf(item)); }

// Where the keyboard is in the window in front, and whether the user sees it there with its ring.
QString faultsOfFocus()
{
    auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    const QStringList faults = TabWalk::faultsAt(focused, QImage(), {});
    return faults.isEmpty() ? QString() : TabWalk::labelOf(focused) + QStringLiteral(": ") + faults.join(QStringLiteral(", "));
}

// A list of rows is one stop of the Tab order: its arrows walk the rows, with the ring on the
// one they reach and the view following it; Return opens that row as a click does, with the
// keyboard on the preview's first button, ringed; one Tab leaves the list and Shift+Tab comes
// back to it.
TEST_F(MainWindowKeysTest, ArrowKeysWalkTheRowsOfAList)
{
    fillStore(*store, clock->now());
    // Each list opens a row in a preview sheet of its own.
    const struct {
        MainView::SidebarTab page;
        const char* list;
        const char* preview;
    } cases[] = {
        {MainView::SidebarTab::Library, "libraryList", "previewSheet"},
        {MainView::SidebarTab::Saved, "savedList", "savedPreviewSheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        model->setCurrentView(c.page);
        QQuickItem* list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            list = find(c.list);
            return list && list->isVisible() && list->property("count").toInt() == 40;
        }, 10000));
        bringToFront(&host->window);
        ASSERT_TRUE(hand.tabTo(list));
        EXPECT_EQ(currentIndex(list), 0);
        auto* ring = list->findChild<QQuickItem*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(ring);
        EXPECT_TRUE(ring->isVisible() && ring->parentItem() == list->property("currentItem").value<QQuickItem*>());
        // The ring of the first row and of the last, at the list's edges, whole in both appearances.
        for (const auto appearance : {ScreenCapture::Appearance::Light, ScreenCapture::Appearance::Dark}) {
            ScreenCapture::setAppearance(appearance);
            for (const xcb_keysym_t end : {XK_End, XK_Home}) {
                ASSERT_TRUE(hand.press({end}));
                ASSERT_TRUE(QTest::qWaitFor([&] { return currentRowShown(list); }, 5000));
                for (const double cover : innerRingCover(ring->parentItem()))
                    EXPECT_GT(cover, 0.8) << ScreenCapture::nameOf(appearance) << " on row " << currentIndex(list);
                ScreenCapture::keep(ScreenCapture::grabWindow(host->window),
                                    QStringLiteral("%1-row-%2-focus-%3").arg(c.list).arg(currentIndex(list)).arg(ScreenCapture::nameOf(appearance)));
            }
        }

        const struct {
            QList<xcb_keysym_t> keys;
            std::function<bool(int)> reached;
        } walk[] = {
            {{XK_Down}, [](int at) { return at == 1; }},
            {{XK_Down}, [](int at) { return at == 2; }},
            {{XK_Up}, [](int at) { return at == 1; }},
            {{XK_End}, [](int at) { return at == 39; }},
            {{XK_Down}, [](int at) { return at == 39; }},
            {{XK_Page_Up}, [](int at) { return at > 20 && at < 39; }},
            {{XK_Control_L, XK_Home}, [](int at) { return at == 0; }},
            {{XK_Page_Down}, [](int at) { return at > 0 && at < 20; }},
            {{XK_Home}, [](int at) { return at == 0; }},
            {{XK_Up}, [](int at) { return at == 0; }},
            {{XK_Down}, [](int at) { return at == 1; }},
        };
        for (const auto& step : walk) {
            ASSERT_TRUE(hand.press(step.keys));
            EXPECT_TRUE(step.reached(currentIndex(list))) << "at " << currentIndex(list) << " after key " << step.keys.last();
            EXPECT_TRUE(QTest::qWaitFor([&] { return currentRowShown(list); }, 5000)) << "row " << currentIndex(list) << " out of view";
            EXPECT_TRUE(list->hasActiveFocus() && ring->isVisible());
            EXPECT_EQ(ring->parentItem(), list->property("currentItem").value<QQuickItem*>());
        }

        const QString title = list->property("currentItem").value<QQuickItem*>()->property("title").toString();
        keys.hold({XK_Return}, 150); // the preview takes the keyboard before the key is let go
        auto* preview = findUnder<SheetHost>(host->root(), QString::fromLatin1(c.preview));
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->window() && preview->window()->isExposed(); }, 10000));
        QQuickItem* shownTitle = findUnder<QQuickItem>(preview->window(), QStringLiteral("previewTitle"));
        ASSERT_TRUE(shownTitle);
        EXPECT_EQ(shownTitle->property("text").toString(), title);
        bringToFront(preview->window());
        QQuickItem* first = findUnder<QQuickItem>(preview->window(), QStringLiteral("previewReadButton"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->window()->activeFocusItem() == first; }, 10000))
            << "the keyboard is on " << qPrintable(TabWalk::labelOf(preview->window()->activeFocusItem()));
        EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());
        keys.hold({XK_Escape}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->window(); }, 10000));
        bringToFront(&host->window);
        EXPECT_TRUE(list->hasActiveFocus()) << "the keyboard is back on the list";

        ASSERT_TRUE(hand.press({XK_Tab}));
        QQuickItem* after = host->window.activeFocusItem();
        EXPECT_FALSE(holds(list, after)) << "Tab stays in the list on " << qPrintable(after ? after->objectName() : "nothing");
        ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
        EXPECT_TRUE(list->hasActiveFocus()) << "Shift+Tab comes back to " << qPrintable(host->window.activeFocusItem() ? host->window.activeFocusItem()->objectName() : "nothing");
        EXPECT_EQ(currentIndex(list), 1) << "on the row it left";

        // A click on another row previews it; Escape brings the ring back to the row clicked,
        // not to the one the arrows left.
        QQuickItem* clicked = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, clicked), Q_ARG(int, 3));
        ASSERT_TRUE(clicked);
        const QPoint at = clicked->window()->mapToGlobal(clicked->mapToScene(QPointF(clicked->width() / 3, clicked->height() / 2)).toPoint());
        keys.click(at.x(), at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->window() && preview->window()->isExposed(); }, 10000));
        bringToFront(preview->window());
        keys.hold({XK_Escape}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->window(); }, 10000));
        bringToFront(&host->window);
        EXPECT_EQ(currentIndex(list), 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasActiveFocus() && ring->isVisible() && ring->parentItem() == clicked; }, 5000))
            << "the ring is on row " << currentIndex(list) << (ring->isVisible() ? "" : ", hidden");
    }
}

QQuickItem* scrollerOf(QQuickItem* item)
{
    for (QQuickItem* at = item->parentItem(); at; at = at->parentItem()) {
        if (at->inherits("QQuickFlickable"))
            return at;
    }
    return nullptr;
}

// Whether `b` comes after `a` as a page is read: a line further down, or further right on the
// same line (tops within a few pixels are one line). What a scrolled area holds reads where the
// area stands, whichever part of it shows.
bool readsAfter(QQuickItem* a, QQuickItem* b)
{
    QQuickItem* aArea = scrollerOf(a);
    QQuickItem* bArea = scrollerOf(b);
    if (aArea != bArea && aArea && !aArea->isAncestorOf(b))
        return readsAfter(aArea, b);
    if (aArea != bArea && bArea && !bArea->isAncestorOf(a))
        return readsAfter(a, bArea);
    const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
    return std::abs(pb.y() - pa.y()) <= 8 ? pb.x() > pa.x() : pb.y() > pa.y();
}

// The stops Tab goes through in `window`, from its focused item once round: nothing when a stop
// comes twice before the first comes back.
QList<QQuickItem*> tabCycle(KeyStrokes& hand, QQuickWindow* window)
{
    QList<QQuickItem*> stops{window->activeFocusItem()};
    for (int i = 0; i < 200; ++i) {
        if (!hand.press({XK_Tab}))
            return {};
        QQuickItem* at = window->activeFocusItem();
        if (at == stops.first())
            return stops;
        if (stops.contains(at))
            return {};
        stops.append(at);
    }
    return {};
}

QString namesOf(const QList<QQuickItem*>& items)
{
    QStringList names;
    for (QQuickItem* item : items)
        names.append(item ? QStringLiteral("%1 at %2,%3").arg(item->objectName()).arg(item->mapToScene(QPointF()).x()).arg(item->mapToScene(QPointF()).y())
                          : QStringLiteral("nothing"));
    return names.join(", ");
}

// A sheet opens with the keyboard on its first field, or on its first control where it has none;
// Tab goes round its controls in reading order without leaving it, and Shift+Tab goes back the
// same way.
TEST_F(MainWindowKeysTest, SheetsOpenOnTheirFirstFieldAndTabGoesRoundThemInReadingOrder)
{
    const auto settings = [&]() -> QObject* {
        auto* host = findUnder<SheetHost>(this->host->root(), QStringLiteral("settingsSheet"));
        if (!host->window())
            EXPECT_TRUE(this->host->click("settingsButton"));
        return QTest::qWaitFor([&] { return host->window() && sheetSettled(host->window()); }, 10000) ? host->window() : nullptr;
    };
    const auto modes = [&]() -> QObject* {
        QObject* window = settings();
        return window ? openSheet(window, QStringLiteral("modesSheet")) : nullptr;
    };
    const struct {
        const char* sheet;
        std::function<QObject*()> under; // where the sheet's host is, once what leads to it is open
        std::function<void()> before;
        const char* first; // the field that has the keyboard, or nothing for the first control
    } cases[] = {
        {"addURLSheetHost", [&] { return host->root(); }, [&] { model->setCurrentView(MainView::SidebarTab::Library); }, "addURLField"},
        {"createEpisodeSheetHost", [&] { return host->root(); }, [&] { model->setCurrentView(MainView::SidebarTab::Podcasts); }, "titleField"},
        {"createDigestSheetHost", [&] { return host->root(); }, [&] { model->setCurrentView(MainView::SidebarTab::Digests); }, "digestNameField"},
        {"languageSheet", settings, [] {}, nullptr},
        {"modeEditorSheet", modes, [] {}, "nameField"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        c.before();
        QObject* under = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (under = c.under()) && sheetHost(under, QString::fromLatin1(c.sheet)); }, 10000));
        QPointer<QQuickWindow> window(openSheet(under, QString::fromLatin1(c.sheet)));
        ASSERT_TRUE(window);
        bringToFront(window);
        QQuickItem* content = findUnder<QQuickItem>(window, QStringLiteral("sheetContent"));
        QQuickItem* first = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (first = window->activeFocusItem()) && first != content && first->parentItem() != content && holds(content, first); }, 10000))
            << "the keyboard is on " << qPrintable(namesOf({window->activeFocusItem()}));
        if (c.first)
            EXPECT_EQ(first->objectName(), c.first);
        else
            EXPECT_TRUE(first->activeFocusOnTab()) << qPrintable(namesOf({first}));

        const QList<QQuickItem*> stops = tabCycle(hand, window);
        ASSERT_GT(stops.size(), 1) << "Tab never comes back to where it started";
        for (QQuickItem* stop : stops)
            EXPECT_TRUE(holds(content, stop)) << qPrintable(namesOf(stops));
        // Once round from the stop that reads first, each stop reads after the one before.
        const qsizetype top = std::min_element(stops.begin(), stops.end(), readsAfter) - stops.begin();
        for (qsizetype i = 1; i < stops.size(); ++i)
            EXPECT_TRUE(readsAfter(stops[(top + i - 1) % stops.size()], stops[(top + i) % stops.size()])) << qPrintable(namesOf(stops));
        for (qsizetype i = stops.size() - 1; i >= 0; --i) {
            ASSERT_TRUE(hand.press({XK_Shift_L, XK_Tab}));
            EXPECT_EQ(window->activeFocusItem(), stops[i]) << "Shift+Tab back, " << i;
        }
        keys.hold({XK_Escape}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000));
    }
}

bool isOpen(QObject* popup) { return popup && popup->property("opened").toBool(); }

// Escape closes the menu or pop-up list on top, and only that: the page's account menu, a row's
// menu opened by the menu key, a sheet's pop-up button; the window under it stays, and the next
// Escape closes the sheet.
TEST_F(MainWindowKeysTest, EscapeClosesTheMenuAndNotTheWindowUnderIt)
{
    const auto source = finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt));
    ASSERT_TRUE(source.value);
    ASSERT_TRUE(finish(api->createEpisode(QStringLiteral("Tides, explained"), {source.value->id})).value);
    finish(store->loadEpisodes(true));
    fillStore(*store, clock->now());

    model->setCurrentView(MainView::SidebarTab::Library);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("accountButton") && find("libraryList")->property("count").toInt() > 0; }, 10000));
    auto* accountMenu = findUnder<QObject>(host->root(), QStringLiteral("accountMenu"));
    clickOnScreen(find("accountButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(accountMenu); }, 10000));
    ASSERT_TRUE(hand.press({XK_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(accountMenu); }, 10000)) << "the account menu";

    QQuickItem* list = find("libraryList");
    auto* rowMenu = findUnder<QObject>(host->root(), QStringLiteral("rowMenu"));
    ASSERT_TRUE(hand.tabTo(list));
    ASSERT_TRUE(hand.press({XK_Down}));
    ASSERT_TRUE(hand.press({XK_Menu}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(rowMenu); }, 10000)) << "the menu key opens the row's menu";
    EXPECT_EQ(rowMenu->property("row").toInt(), 1);
    ASSERT_TRUE(hand.press({XK_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(rowMenu); }, 10000)) << "the row's menu";
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasActiveFocus(); }, 10000)) << "the keyboard is back on the list";

    model->setCurrentView(MainView::SidebarTab::Podcasts);
    QQuickItem* episodes = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (episodes = find("episodeList")) && episodes->property("count").toInt() == 1; }, 10000));
    ASSERT_TRUE(hand.tabTo(episodes));
    keys.hold({XK_Return}, 150);
    auto* detail = findUnder<SheetHost>(host->root(), QStringLiteral("episodeDetailSheetHost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->window() && sheetSettled(detail->window()); }, 10000)) << "Return opens the episode";
    QPointer<QQuickWindow> sheet(detail->window());
    bringToFront(sheet);
    QQuickItem* picker = findUnder<QQuickItem>(sheet, QStringLiteral("durationPicker"));
    ASSERT_TRUE(picker);
    QObject* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(hand.tabTo(picker));
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen(popup); }, 10000));
    ASSERT_TRUE(hand.press({XK_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen(popup); }, 10000)) << "the pop-up list";
    EXPECT_TRUE(sheet) << "the sheet under the pop-up list stays";
    ASSERT_TRUE(sheet);
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000)) << "the next Escape closes the sheet";
}

// The settings' modes by keyboard alone: the arrows walk the modes, Space chooses one, and Tab
// goes on to the current mode's edit button, which shows for it without the pointer.
TEST_F(MainWindowKeysTest, TheModesAreChosenAndEditedByKeys)
{
    QQuickWindow* modes = openModes();
    ASSERT_TRUE(modes);
    QQuickItem* list = findUnder<QQuickItem>(modes, QStringLiteral("modesList"));
    ASSERT_TRUE(list && list->property("count").toInt() > 1);
    ASSERT_TRUE(hand.tabTo(list));
    ASSERT_TRUE(hand.press({XK_Down}));
    QQuickItem* second = QuickWindowHost::find(list, QStringLiteral("modeRow_1"));
    ASSERT_TRUE(second) << qPrintable(namesOf(list->property("contentItem").value<QQuickItem*>()->childItems()));
    EXPECT_EQ(currentIndex(list), 1);
    ASSERT_TRUE(hand.press({XK_space}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->property("isActive").toBool(); }, 10000)) << "Space chooses the mode";

    ASSERT_TRUE(hand.press({XK_Tab}));
    QQuickItem* edit = modes->activeFocusItem();
    ASSERT_TRUE(edit && second->isAncestorOf(edit));
    EXPECT_EQ(edit->objectName(), "editButton");
    auto* editor = findUnder<SheetHost>(modes, QStringLiteral("modeEditorSheet"));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window() && editor->window()->isExposed(); }, 10000)) << "Space on Edit opens the editor";

    // The editor of a built-in mode, whose name is fixed: round its controls, each ringed and in view.
    QQuickWindow* sheet = editor->window();
    bringToFront(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->activeFocusItem() && sheet->activeFocusItem()->objectName() == "promptEditor"; }, 10000));
    const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
    EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "");
    EXPECT_EQ(TabWalk::labelsOf(stops).join(" | ").toStdString(),
              "\"Cancel\" (Button cancelButton) | \"Save\" (Button confirmButton) | \"Close\" (SheetCloseButton closeButton) | "
              "\"Transformation Prompt\" (TextArea promptEditor)");

    // Escape closes it, and the keyboard is back on the edit button, ringed.
    const QImage before = ScreenCapture::grabWindow(*modes);
    QPointer<QQuickWindow> open(sheet);
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() && QGuiApplication::focusWindow() == modes; }, 10000))
        << "the keyboard is on " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->title()) : "no window");
    EXPECT_EQ(modes->activeFocusItem(), edit);
    EXPECT_EQ(TabWalk::faultsAt(edit, before, {}), QStringList());
}

// Whether the Edit button of each row shows, in the list's order.
QList<bool> editShown(QQuickItem* list)
{
    QList<bool> shown;
    for (int i = 0; i < list->property("count").toInt(); ++i) {
        QQuickItem* row = QuickWindowHost::find(list, QStringLiteral("modeRow_%1").arg(i));
        QQuickItem* edit = row ? QuickWindowHost::find(row, QStringLiteral("editButton")) : nullptr;
        shown.append(edit && edit->isVisible());
    }
    return shown;
}
QString currentModeName(QQuickItem* list)
{
    auto* row = list->property("currentItem").value<QQuickItem*>();
    return row ? row->property("entry").toMap().value(QStringLiteral("name")).toString() : QString();
}

// The modes list with the pointer resting over it, as a hand leaves the mouse: Tab stops once on
// the list, then on the ringed row's buttons, then goes on round the sheet; only the ringed
// row shows its buttons; a delete by keyboard leaves the ring where the deleted row was.
TEST_F(MainWindowKeysTest, TheModesListIsOneStopWhateverThePointerRestsOn)
{
    const UserModes loud({QStringLiteral("Loud mode"), QStringLiteral("Quiet mode")});
    QQuickWindow* modes = openModes();
    ASSERT_TRUE(modes);
    QQuickItem* list = findUnder<QQuickItem>(modes, QStringLiteral("modesList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->property("count").toInt() == 5; }, 10000));
    const auto rest = [&](int index) {
        QQuickItem* row = QuickWindowHost::find(list, QStringLiteral("modeRow_%1").arg(index));
        ASSERT_TRUE(row);
        const QPoint at = modes->mapToGlobal(row->mapToScene(QPointF(row->width() / 3, row->height() / 2)).toPoint());
        keys.moveTo(at.x(), at.y());
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->property("hovered").toBool(); }, 10000));
    };
    ASSERT_NO_FATAL_FAILURE(rest(1));

    const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
    EXPECT_EQ(TabWalk::faultsOf(stops).toStdString(), "");
    EXPECT_EQ(TabWalk::labelsOf(stops).join(" | ").toStdString(),
              "\"Close\" (SheetCloseButton closeButton) | \"Default\" (DictationModeRow modeRow_0) | "
              "\"Edit Default\" (AbstractButton editButton) | \"Create new mode\" (SheetHeaderButton createButton)");
    const QList<TabWalk::Stop> back = TabWalk::walk(hand, {.backwards = true});
    EXPECT_EQ(TabWalk::faultsOf(back).toStdString(), "");
    EXPECT_EQ(TabWalk::labelsOf(back).join(" | ").toStdString(),
              "\"Create new mode\" (SheetHeaderButton createButton) | \"Edit Default\" (AbstractButton editButton) | "
              "\"Default\" (DictationModeRow modeRow_0) | \"Close\" (SheetCloseButton closeButton)");

    ASSERT_TRUE(hand.tabTo(list));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(hand.press({XK_Down}));
    EXPECT_EQ(editShown(list), QList<bool>({false, false, false, true, false})) << "the pointer rests on the second row";
    ASSERT_NO_FATAL_FAILURE(rest(2));
    EXPECT_EQ(editShown(list), QList<bool>({false, false, true, true, false})) << "the pointer moved to the third row";

    const struct {
        const char* deleted;
        int index; // of the ring afterwards
        const char* ringed;
    } deletes[] = {{"Loud mode", 3, "Quiet mode"}, {"Quiet mode", 2, "Notes"}};
    for (const auto& d : deletes) {
        SCOPED_TRACE(d.deleted);
        ASSERT_TRUE(hand.tabTo(list));
        ASSERT_TRUE(hand.press({XK_Tab}));
        ASSERT_TRUE(hand.press({XK_Tab}));
        ASSERT_EQ(TabWalk::labelOf(modes->activeFocusItem()).toStdString(),
                  QStringLiteral("\"Delete %1\" (AbstractButton deleteButton)").arg(d.deleted).toStdString());
        const QImage before = ScreenCapture::grabWindow(*modes);
        ASSERT_TRUE(hand.press({XK_space}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentModeName(list) == d.ringed; }, 10000)) << qPrintable(currentModeName(list));
        EXPECT_EQ(currentIndex(list), d.index);
        EXPECT_EQ(modes->activeFocusItem(), list->property("currentItem").value<QQuickItem*>()) << qPrintable(TabWalk::labelOf(modes->activeFocusItem()));
        EXPECT_EQ(TabWalk::faultsAt(modes->activeFocusItem(), before, {}), QStringList());
    }

    // A mode saved in the editor, opened and closed by keys: the ring is back on its row.
    ASSERT_TRUE(hand.press({XK_Tab}));
    auto* editor = findUnder<SheetHost>(modes, QStringLiteral("modeEditorSheet"));
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->window() && QGuiApplication::focusWindow() == editor->window(); }, 10000));
    QPointer<QQuickWindow> open(editor->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return open->activeFocusItem() && open->activeFocusItem()->objectName() == "promptEditor"; }, 10000));
    ASSERT_TRUE(hand.press({XK_period}));
    ASSERT_TRUE(hand.tabTo(findUnder<QQuickItem>(open, QStringLiteral("confirmButton"))));
    const QImage before = ScreenCapture::grabWindow(*modes);
    keys.hold({XK_space}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() && QGuiApplication::focusWindow() == modes; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modes->activeFocusItem() == list->property("currentItem").value<QQuickItem*>(); }, 10000))
        << qPrintable(TabWalk::labelOf(modes->activeFocusItem()));
    EXPECT_EQ(currentModeName(list), "Notes");
    EXPECT_EQ(TabWalk::faultsAt(modes->activeFocusItem(), before, {}), QStringList());
}

// Tab reaches a dictation's actions with the pointer elsewhere, and they show, with the ring,
// while the keyboard is on them.
TEST_F(MainWindowKeysTest, TabShowsADictationsActionsWithoutThePointer)
{
    addDictation();
    model->setCurrentView(MainView::SidebarTab::Home);
    QQuickItem* copy = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QQuickItem* row = find("dictationRow0");
        return row && (copy = QuickWindowHost::find(row, QStringLiteral("copyButton"))) && copy->isVisible();
    }, 10000));
    EXPECT_EQ(copy->parentItem()->opacity(), 0);
    bringToFront(&host->window);
    ASSERT_TRUE(hand.tabTo(copy));
    EXPECT_EQ(copy->parentItem()->opacity(), 1);
    EXPECT_GT(ringPixels(copy), ringPerimeter(copy) / 2);
}

// Once round each page with Tab, in both appearances: every stop is shown, on top, in view and
// ringed; Home's recent reads are one of them.
TEST_F(MainWindowKeysTest, TabGoesRoundEachPageWithEveryStopSeen)
{
    fillStore(*store, clock->now());
    addDictation();
    const struct {
        MainView::SidebarTab page;
        const char* list;
    } pages[] = {
        {MainView::SidebarTab::Home, "recentReadsList"},
        {MainView::SidebarTab::Saved, "savedList"},
        {MainView::SidebarTab::Library, "libraryList"},
    };
    for (const auto appearance : {ScreenCapture::Appearance::Light, ScreenCapture::Appearance::Dark}) {
        ScreenCapture::setAppearance(appearance);
        for (const auto& page : pages) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(page.list, ScreenCapture::nameOf(appearance)).toStdString());
            model->setCurrentView(page.page);
            QQuickItem* list = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (list = find(page.list)) && list->isVisible() && list->property("count").toInt() > 0; }, 10000));
            bringToFront(&host->window);
            ASSERT_TRUE(hand.tabTo(find("sidebarToggle")));
            const QList<TabWalk::Stop> stops = TabWalk::walk(hand, {.most = 60});
            EXPECT_TRUE(TabWalk::faultsOf(stops).isEmpty()) << qPrintable(TabWalk::faultsOf(stops));
            EXPECT_TRUE(std::any_of(stops.cbegin(), stops.cend(), [&](const TabWalk::Stop& stop) { return holds(list, stop.item); }))
                << qPrintable(TabWalk::labelsOf(stops).join('\n'));
        }
    }
}

// The notifications popover opened from the keyboard starts on its one button, whose ring
// stands clear of its words, in both appearances.
TEST_F(MainWindowKeysTest, TheCelebrateRingStandsClearOfItsWords)
{
    ASSERT_TRUE(hand.tabTo(find("bellButton")));
    ASSERT_TRUE(hand.press({XK_space}));
    QQuickItem* celebrate = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (celebrate = find("celebrateButton")) && celebrate->hasActiveFocus(); }, 10000));
    const QList<QQuickItem*> rings = shownFocusRings(celebrate);
    ASSERT_EQ(rings.size(), 1);
    EXPECT_GE(ringRoom(rings.first()), 3);
    ScreenCapture::keepBoth(host->window, "notifications-celebrate-ring");
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// Home's recent reads by keys alone: the arrows walk them, Return opens the preview with the
// keyboard on its first button, ringed; the keys scroll its text to its very end; Tab goes
// round the preview's buttons only; Escape gives the row back its ring.
TEST_F(MainWindowKeysTest, HomesRecentReadsOpenTheirPreviewByKeys)
{
    fillStore(*store, clock->now());
    ContentItem longRead;
    longRead.id = QStringLiteral("long-read");
    longRead.title = QStringLiteral("A long read");
    longRead.cleanText = QStringLiteral("The text of a long read. ").repeated(40);
    longRead.aiSummary = QStringLiteral("A sentence of the summary, which goes on. ").repeated(30);
    longRead.createdAt = clock->now().toUTC().toString(Qt::ISODateWithMs);
    store->addContent(longRead);
    model->setCurrentView(MainView::SidebarTab::Home);
    QQuickItem* list = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (list = find("recentReadsList")) && list->property("count").toInt() == 3; }, 10000));
    bringToFront(&host->window);
    ASSERT_TRUE(hand.tabTo(list));
    EXPECT_EQ(currentIndex(list), 0) << "Tab comes onto the newest read";
    EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());
    ScreenCapture::keepBoth(host->window, QStringLiteral("home-recent-reads-focus"));
    ASSERT_TRUE(hand.press({XK_Down}));
    ASSERT_TRUE(hand.press({XK_Down}));
    ASSERT_TRUE(hand.press({XK_Down}));
    EXPECT_EQ(currentIndex(list), 2);
    ASSERT_TRUE(hand.press({XK_Home}));
    EXPECT_EQ(currentIndex(list), 0);

    keys.hold({XK_Return}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout()->showsPreview() && find("previewReadButton"); }, 10000));
    EXPECT_EQ(find("previewTitle")->property("text").toString(), "A long read");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->window.activeFocusItem() == find("previewReadButton"); }, 10000))
        << qPrintable(TabWalk::labelOf(host->window.activeFocusItem()));
    EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());

    // The text scrolls by keys, down to its last line.
    QQuickItem* scroll = find("previewScroll")->property("contentItem").value<QQuickItem*>();
    QQuickItem* last = find("previewExcerpt");
    ASSERT_TRUE(scroll && last);
    const auto contentY = [&] { return scroll->property("contentY").toReal(); };
    const auto lastLineShown = [&] {
        const QRectF shown = last->mapRectToItem(scroll, QRectF(0, 0, last->width(), last->height()));
        return shown.bottom() <= scroll->height() + 0.5;
    };
    EXPECT_FALSE(lastLineShown());
    const struct {
        xcb_keysym_t key;
        std::function<bool(qreal, qreal)> moved; // from the scroll before to the one after
    } strokes[] = {
        {XK_Down, [](qreal from, qreal to) { return to > from; }},
        {XK_Page_Down, [&](qreal from, qreal to) { return to > from + scroll->height() / 2; }},
        {XK_Up, [](qreal from, qreal to) { return to < from; }},
        {XK_End, [&](qreal, qreal) { return lastLineShown(); }},
        {XK_Page_Up, [](qreal from, qreal to) { return to < from; }},
        {XK_Home, [](qreal, qreal to) { return to == 0; }},
    };
    for (const auto& stroke : strokes) {
        const qreal from = contentY();
        ASSERT_TRUE(hand.press({stroke.key}));
        EXPECT_TRUE(stroke.moved(from, contentY())) << "key " << stroke.key << ": from " << from << " to " << contentY();
        if (stroke.key == XK_End)
            ScreenCapture::keepBoth(host->window, QStringLiteral("home-preview-at-its-end"));
    }

    QQuickItem* preview = find("previewSheet");
    const QList<TabWalk::Stop> stops = TabWalk::walk(hand);
    EXPECT_TRUE(TabWalk::faultsOf(stops).isEmpty()) << qPrintable(TabWalk::faultsOf(stops));
    for (const TabWalk::Stop& stop : stops)
        EXPECT_TRUE(stop.item && preview->isAncestorOf(stop.item)) << qPrintable(stop.label);
    EXPECT_EQ(stops.size(), 3) << qPrintable(TabWalk::labelsOf(stops).join(", "));

    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout()->showsPreview(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasActiveFocus(); }, 10000)) << "the keyboard is back on the list";
    EXPECT_EQ(currentIndex(list), 0);
    EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());
}

// A preview or popover takes the keyboard onto its first control: with the ring when a key
// opened it, without one after a click, and never leaving it on something hidden.
TEST_F(MainWindowKeysTest, WhatOpensOverTheWindowTakesTheKeyboard)
{
    fillStore(*store, clock->now());
    model->setCurrentView(MainView::SidebarTab::Home);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (row = find("readRow0")) && row->isVisible(); }, 10000));
    bringToFront(&host->window);
    ASSERT_TRUE(hand.tabTo(find("sidebarToggle")));
    clickOnScreen(row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout()->showsPreview() && find("previewReadButton"); }, 10000));
    QQuickItem* first = find("previewReadButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->window.activeFocusItem() == first; }, 10000))
        << "the keyboard is on " << qPrintable(TabWalk::labelOf(host->window.activeFocusItem()));
    EXPECT_FALSE(first->property("visualFocus").toBool()) << "a click shows no ring";
    keys.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout()->showsPreview(); }, 10000));

    // The bell's popover, opened by Space, and closed by Escape back onto the bell.
    QQuickItem* bell = find("bellButton");
    ASSERT_TRUE(hand.tabTo(bell));
    ASSERT_TRUE(hand.press({XK_space}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return layout()->showNotifications(); }, 10000));
    QQuickItem* celebrate = find("celebrateButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->window.activeFocusItem() == celebrate; }, 10000))
        << "the keyboard is on " << qPrintable(TabWalk::labelOf(host->window.activeFocusItem()));
    EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());
    ASSERT_TRUE(hand.press({XK_Tab}));
    EXPECT_EQ(host->window.activeFocusItem(), celebrate) << "Tab stays in the popover";
    ASSERT_TRUE(hand.press({XK_Escape}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layout()->showNotifications(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bell->hasActiveFocus(); }, 10000)) << "the keyboard is back on the bell";
    EXPECT_TRUE(faultsOfFocus().isEmpty()) << qPrintable(faultsOfFocus());
}

// A click on a window beside a sheet over it (the main window's sidebar, the settings' tabs
// beside the Modes sheet): the window manager brings that window to the front, and the topmost
// sheet takes the keyboard back where it was. Escape then closes that sheet alone: the Modes
// sheet, the settings sheet opened from the profile button, the episode's sheet, after which the
// keyboard is back on the list that opened it.
TEST_F(MainWindowKeysTest, AClickBesideASheetLeavesItTheKeyboardAndEscapeClosesIt)
{
    RunningWindowManager windowManager;
    ASSERT_TRUE(windowManager.started());
    const auto source = finish(api->saveTextContent("Tides rise twice a day.", "Tides", "text", std::nullopt));
    ASSERT_TRUE(source.value);
    ASSERT_TRUE(finish(api->createEpisode(QStringLiteral("Tides, explained"), {source.value->id})).value);
    finish(store->loadEpisodes(true));
    model->setCurrentView(MainView::SidebarTab::Podcasts);
    QQuickItem* episodes = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (episodes = find("episodeList")) && episodes->property("count").toInt() == 1; }, 10000));
    bringToFront(&host->window);
    // Clicks `beside` (the sidebar's Library tab unless said), under `sheet`, with the keyboard
    // on `inside` in the sheet.
    const auto clickBeside = [&](QQuickWindow* sheet, QQuickItem* inside, QQuickItem* beside = nullptr) {
        QWindow* under = beside ? beside->window() : &host->window;
        bool underInFront = false;
        const QMetaObject::Connection seen = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [&](QWindow* focused) {
            underInFront = underInFront || focused == under;
        });
        clickOnScreen(beside ? beside : find("sidebarButtonLibrary"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return underInFront; }, 10000)) << "the window manager brings the window under to the front";
        QObject::disconnect(seen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheet; }, 10000)) << "the sheet takes the keyboard back";
        EXPECT_EQ(sheet->activeFocusItem(), inside) << "on " << qPrintable(TabWalk::labelOf(sheet->activeFocusItem()));
    };

    clickOnScreen(find("profileButton"));
    auto* settingsHost = findUnder<SheetHost>(host->root(), QStringLiteral("settingsSheet"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingsHost->window() && sheetSettled(settingsHost->window()); }, 10000));
    QPointer<QQuickWindow> settings(settingsHost->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == settings; }, 10000));
    ASSERT_TRUE(hand.press({XK_Tab}));
    ASSERT_TRUE(settings->activeFocusItem());
    QPointer<QQuickWindow> modes(openSheet(settings, QStringLiteral("modesSheet")));
    ASSERT_TRUE(modes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == modes && modes->activeFocusItem(); }, 10000));
    QQuickItem* systemTab = QuickWindowHost::find(settings->contentItem(), QStringLiteral("tabRow_System"));
    ASSERT_TRUE(systemTab);
    clickBeside(modes, modes->activeFocusItem(), systemTab);
    EXPECT_EQ(findUnder<QQuickItem>(settings, QStringLiteral("settingsTitle"))->property("text").toString(), "General")
        << "the window under a sheet takes no click";
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return modes.isNull(); }, 10000)) << "Escape closes the Modes sheet";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == settings; }, 10000)) << "and only it";
    clickBeside(settings, settings->activeFocusItem());
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }, 10000)) << "Escape closes the settings";
    EXPECT_FALSE(model->showingSettings());

    ASSERT_TRUE(hand.tabTo(episodes));
    keys.hold({XK_Return}, 150);
    auto* detail = findUnder<SheetHost>(host->root(), QStringLiteral("episodeDetailSheetHost"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->window() && sheetSettled(detail->window()); }, 10000));
    QPointer<QQuickWindow> sheet(detail->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheet && sheet->activeFocusItem(); }, 10000));
    clickBeside(sheet, sheet->activeFocusItem());
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Podcasts) << "the window under a sheet takes no click";
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000)) << "Escape closes the episode's sheet";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &host->window && episodes->hasActiveFocus(); }, 10000))
        << "the keyboard is on " << qPrintable(TabWalk::labelOf(qobject_cast<QQuickItem*>(QGuiApplication::focusObject())));
}

} // namespace
