/*
 * Drives the main window's QML scene and its MainView model together, using a scripted backend, a
 * test clock and a fake media player. Most tests begin by signing in and reaching the main layout,
 * then act through clicks or model calls and check three places: the model's state, the items on
 * screen and the backend's journal of requests. Work that crosses the network is awaited with a
 * time limit, while timed work runs when the test moves the clock. The sheet tests with a
 * parameter stand apart: they build a SheetHost around a small QML content of their own.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "support/FakeActivationSource.h"
#include "support/FakeMediaPlayer.h"
#include "support/LogCapture.h"
#include "support/QuickWindowHost.h"
#include "support/MainViewFixture.h"
#include "support/SignInFixture.h"
#include "views/AppLayout.h"
#include "views/InstantPlayerView.h"
#include "views/LoginView.h"
#include "views/MainView.h"
#include "views/SheetHost.h"
#include "theme/Theme.h"

namespace {

using Screen = MainView::Screen;
using MainViewTest = MainViewFixture;

// One window lives through four sign-ins by two users, so the flag has to be stored under a key
// that ends in the user's id. Page and sidebar settings made by the first user are looked at again
// at the end.
TEST_F(MainViewTest, EachUserMeetsTheOnboardingUntilTheyFinishIt)
{
    EXPECT_EQ(model->screen(), Screen::Splash);
    EXPECT_EQ(shownItem(), "splashView");
    waitUntilReady();
    ASSERT_TRUE(shows(Screen::SignIn));
    EXPECT_EQ(shownItem(), "loginView");
    EXPECT_TRUE(backend.journal("/api/content").isEmpty());

    // Ada is new: the onboarding, never a frame of the layout.
    QList<Screen> seen;
    // Records every screen change in order. Comparing the whole list with a single entry
    // afterwards proves that no other screen was passed through, which a look at the final screen
    // could not show.
    QObject::connect(model, &MainView::screenChanged, [&] { seen.append(model->screen()); });
    ASSERT_NO_FATAL_FAILURE(signInAndWait("ada@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::Onboarding});
    EXPECT_EQ(shownItem(), "onboardingView");
    const QString ada = auth->user()->id;
    // The load has to settle before the requests are counted; otherwise a second request still to
    // come would go unnoticed.
    settleStore();
    EXPECT_EQ(backend.journal("/api/content").size(), 1);

    ASSERT_TRUE(finishOnboarding());
    EXPECT_EQ(model->screen(), Screen::MainLayout);
    EXPECT_EQ(shownItem(), "mainLayout");
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
    // Both values differ from what the test expects by default only if they are kept: they are set
    // here and read again after two sign-outs.
    model->setCurrentView(MainView::SidebarTab::Digests);
    model->setShowLibrary(false);

    // A change of the flag elsewhere does not move the window.
    local.settings.setHasCompletedOnboarding(false);
    EXPECT_EQ(model->screen(), Screen::MainLayout);
    local.settings.setHasCompletedOnboarding(true);

    // Ada's sign-out leaves her flag; the false lands on nobody's key.
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
    EXPECT_EQ(storedFlag("hasCompletedOnboarding"), false);
    EXPECT_TRUE(store->content().isEmpty());

    // Bob is new too.
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(signInAndWait("bob@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::Onboarding});
    const QString bob = auth->user()->id;
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    // Compared with "not true" because either a missing key or a stored false is right for a user
    // who never finished.
    EXPECT_NE(storedFlag("hasCompletedOnboarding_" + bob), true);

    // Ada comes back straight to her layout, on the page she left.
    seen.clear();
    ASSERT_NO_FATAL_FAILURE(signInAndWait("ada@example.org"));
    EXPECT_EQ(seen, QList<Screen>{Screen::MainLayout});
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Digests);
    EXPECT_FALSE(model->showLibrary());
    settleStore();
}

TEST_F(MainViewTest, ARestoredSessionLoadsOnceAndSignOutDuringTheLoadLeavesTheStoreEmpty)
{
    waitUntilReady();
    const QString ada = signIn();
    ASSERT_TRUE(shows(Screen::Onboarding));
    ASSERT_TRUE(finishOnboarding());
    ASSERT_TRUE(shows(Screen::MainLayout));
    settleStore();
    EXPECT_EQ(backend.journal("/api/content").size(), 1);
    // Taken down from the outside in: the store and the player were built on the API service, and
    // that on the auth service, so each user goes before what it refers to. Replacing auth first
    // would leave them with dangling references.
    host.reset();
    history.reset();
    player.reset();
    store.reset();
    api.reset();
    // The same keychain, a new session: it is restored at launch.
    auth = std::make_unique<AuthService>(client, analytics, local.center);
    api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
    store = std::make_unique<ContentStore>(*api, tagger, &activation);
    player = std::make_unique<AudioPlayerService>(*api, players.factory());
    ASSERT_NO_FATAL_FAILURE(makeHost());
    // The old model went with the old host, so the pointer must be fetched again before any helper
    // uses it.
    model = host->findObject<MainView>(QStringLiteral("mainViewModel"));
    ASSERT_TRUE(shows(Screen::MainLayout));
    settleStore();
    // One request belongs to the first session and one to the restored one; a restore that loaded
    // twice would give three.
    EXPECT_EQ(backend.journal("/api/content").size(), 2);

    // Sign-out while the first page is on its way.
    store->reset();
    // The answer is held back for 300 ms so that the sign-out overtakes it. The check of
    // isLoadingContent below confirms that the load really is under way.
    backend.script({{"method", "GET"}, {"path", "/api/content"}, {"delayMs", 300}});
    store->loadInitialData();
    ASSERT_TRUE(store->isLoadingContent());
    ASSERT_NO_FATAL_FAILURE(signOutAndWait());
    // Waits out the delayed answer: an empty store right after the sign-out would not show that a
    // late page is dropped.
    settleStore();
    EXPECT_TRUE(store->content().isEmpty());
    EXPECT_EQ(storedFlag("hasCompletedOnboarding_" + ada), true);
}

// Runs a refused item, a success, a server error and an oversized address through one store, so
// the item count at the end also shows that neither failure added anything.
TEST_F(MainViewTest, PastedAddressesAreSavedAndShownAndFailuresAlert)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    // A file manager's copy is a URL item of another scheme: nothing goes out.
    model->handlePastedURLItem(QUrl(QStringLiteral("file:///home/ada/report.pdf")));
    model->handlePastedText(QStringLiteral("  https://example.com/articles/reading-slowly \n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->content().isEmpty(); }, 10000));
    // The list holds just this one address, so the file URL handed over before it caused no fetch.
    // Its surrounding spaces and line break are gone as well.
    EXPECT_EQ(fetchedAddresses(), QStringList{"https://example.com/articles/reading-slowly"});
    EXPECT_EQ(store->content().first().sourceUrl, "https://example.com/articles/reading-slowly");
    EXPECT_TRUE(tts.currentTextOrEmpty().isEmpty());
    EXPECT_FALSE(alert()->property("visible").toBool());

    // Scripts a 500 for the next fetch; its status number has to reach the alert's message.
    backend.script({{"method", "POST"}, {"path", "/api/content/fetch"}, {"status", 500}});
    model->handlePastedURLItem(QUrl(QStringLiteral("https://example.com/broken")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alert()->property("visible").toBool(); }, 10000));
    EXPECT_EQ(alert()->property("title").toString(), "Error");
    EXPECT_EQ(host->find("errorAlertMessage")->property("text").toString(), "Server error: 500");
    // Accepting the alert must also clear the model's flag. If showingError stayed true, the wait
    // for the next error would end at once and prove nothing.
    QMetaObject::invokeMethod(alert(), "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->showingError(); }, 10000));

    // A huge "address" goes out as it is; the backend's answer is what the user sees.
    model->handlePastedText(QStringLiteral("https://example.com/") + QString(200'000, 'a'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->showingError(); }, 20000));
    EXPECT_FALSE(model->errorMessageOrEmpty().isEmpty());
    EXPECT_EQ(store->content().size(), 1);
}

TEST_F(MainViewTest, OtherPastedTextIsReadAloudWithoutHoldingTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    LogCapture log;
    model->handlePastedText(QStringLiteral("\n  HTTPS://example.com is where it lives. \t"));
    // Lets work queued on the test's clock run, so the check that follows sees the outcome of the
    // paste.
    clock->runPending();
    EXPECT_EQ(tts.currentTextOrEmpty(), "HTTPS://example.com is where it lives.");
    model->handlePastedText(QStringLiteral(" \n "));
    clock->runPending();
    // A paste of nothing but whitespace leaves the earlier text in place; it neither stops nor
    // replaces the reading.
    EXPECT_EQ(tts.currentTextOrEmpty(), "HTTPS://example.com is where it lives.");

    // 24 characters repeated 440,000 times make 10,560,000 characters. Trimming takes off just the
    // final space.
    const QString huge = QStringLiteral("Ten megabytes of words. ").repeated(440'000);
    model->handlePastedText(huge);
    clock->runPending();
    EXPECT_EQ(tts.currentTextOrEmpty(), huge.trimmed());
    EXPECT_EQ(host->find("previewText")->property("text").toString(), huge.left(60) + "...");
    // Pasted text must not be written to the log at full length: a single line with the huge text
    // would break this limit.
    for (const QString& line : log.lines())
        EXPECT_LT(line.size(), 1000);
    EXPECT_TRUE(fetchedAddresses().isEmpty());
}

TEST_F(MainViewTest, ListenPlaysTheFirstFinishedAudioElseReadsTheText)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    // An Undefined status leaves the field out of the object altogether, which differs from
    // sending null or an empty string.
    const auto audio = [](const QString& id, const QJsonValue& status) {
        QJsonObject item{{"id", id}};
        if (!status.isUndefined())
            item.insert("status", status);
        return item;
    };
    const auto list = [](const QJsonArray& items) { return QJsonObject{{"items", items}, {"count", items.size()}}; };
    ContentItem item;
    // With an empty clean text, the raw text is the one that has to be read.
    item.id = QStringLiteral("c-1");
    item.cleanText = QString();
    item.rawText = QStringLiteral("The raw words.");

    const struct {
        const char* name;
        int status;
        QJsonValue body;
        QString played; // the audio the player was asked for, or none: the text is read
        QString logLine;
    } cases[] = {
        {"processing, then two completed", 200,
         list({audio("a-1", "processing"), audio("a-2", "completed"), audio("a-3", "completed")}), "a-2", {}},
        {"none finished", 200, list({audio("a-1", "Completed"), audio("a-2", QJsonValue::Undefined)}), {}, {}},
        {"empty list", 200, list({}), {}, {}},
        {"failed lookup", 500, QJsonObject{{"error", "boom"}}, {},
         "[MainView] Failed to check for existing audio: serverError(500)"},
        {"malformed list", 200, QJsonObject{{"items", "nope"}}, {}, "[MainView] Failed to check for existing audio: "},
    };
    // A row with an audio id expects that audio to be requested; a row without one expects the raw
    // text to be spoken. The first row skips "processing" and takes a-2, the first of two
    // completed entries. "Completed" with a capital does not count as finished, and a failed or
    // malformed lookup falls back to the text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Silences the previous row's reading; otherwise isSpeaking would already be true and the
        // wait below would pass without a new reading.
        tts.stop();
        LogCapture log;
        backend.script({{"method", "GET"}, {"path", "/api/audio"}, {"status", c.status}, {"body", c.body}});
        // The journal keeps growing over the rows, so the number of lookups is compared with the
        // count taken just before the call.
        const qsizetype lookups = backend.journal("/api/audio").size();
        model->readContent(item);
        if (c.played.isEmpty()) {
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // The backend's answer arrives through the event loop, and what it starts may wait
                // on the test's clock, so the clock is run on each round of the wait.
                clock->runPending();
                return tts.isSpeaking();
            }, 10000));
            EXPECT_EQ(tts.currentTextOrEmpty(), "The raw words.");
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.journal("/api/audio/" + c.played).isEmpty(); }, 10000));
            EXPECT_FALSE(tts.isSpeaking());
        }
        EXPECT_EQ(backend.journal("/api/audio").size(), lookups + 1);
        EXPECT_EQ(backend.journal("/api/audio").last()["query"].toString(), "contentId=c-1");
        // Only the start of the line is compared. The row with the malformed list relies on this,
        // as it gives the prefix without the error's details.
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(),
                                    [&](const QString& line) { return line.startsWith(c.logLine); }))
                << log.lines().join('\n').toStdString();
        }
    }
}

// The bar has no switch of its own here: it is expected to appear and vanish with the speech
// service's state, and its buttons act back on that service.
TEST_F(MainViewTest, TheBarFollowsReadAloudAndEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    QQuickItem* bar = find("instantPlayerView");
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    auto* barModel = host->findObject<InstantPlayerView>(QStringLiteral("instantPlayerViewModel"));
    ASSERT_TRUE(barModel);

    tts.speak(QStringLiteral("Some text to read."));
    clock->runPending();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(find("previewText")->property("text").toString(), "Some text to read.");
    EXPECT_EQ(barModel->canTogglePause(), !tts.isLoading());
    EXPECT_EQ(barModel->playPauseSymbol(), "pause.fill");
    // The pause button can be used only once loading is over, so the clicks are tried only in that
    // state. Pausing keeps the bar visible; closing ends the reading.
    if (!tts.isLoading()) {
        ASSERT_TRUE(host->click("playPauseButton"));
        EXPECT_TRUE(tts.isPaused());
        EXPECT_EQ(barModel->playPauseSymbol(), "play.fill");
        EXPECT_TRUE(bar->isVisible());
        ASSERT_TRUE(host->click("playPauseButton"));
        EXPECT_FALSE(tts.isPaused());
        EXPECT_EQ(barModel->playPauseSymbol(), "pause.fill");
    }
    ASSERT_TRUE(host->click("closeButton"));
    EXPECT_FALSE(tts.isSpeaking());
    EXPECT_FALSE(bar->isVisible());

    // A library audio played in the service is reading aloud too; without a text only the
    // two buttons show.
    tts.playAudio(QUrl(QStringLiteral("http://127.0.0.1:9/audio.mp3")));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(find("previewText")->isVisible());
    tts.stop();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(MainViewTest, TheSettingsSheetClosesEveryWayButAMarginClick)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    auto* sheet = host->findObject<SheetHost>(QStringLiteral("settingsSheet"));
    ASSERT_TRUE(sheet);
    // Opens the sheet by a real click and reports whether its window became active. The window is
    // tested for null first, so a sheet that failed to open gives false and stops the caller's
    // ASSERT.
    const auto open = [&] {
        EXPECT_TRUE(host->click("settingsButton"));
        EXPECT_TRUE(model->showingSettings());
        EXPECT_TRUE(sheet->window());
        return sheet->window() && QTest::qWaitForWindowActive(sheet->window());
    };
    const auto clickAt = [&](QPoint point) { QTest::mouseClick(sheet->window(), Qt::LeftButton, {}, point); };

    ASSERT_TRUE(open());
    QQuickWindow* window = sheet->window();
    EXPECT_EQ(window->transientParent(), &host->window);
    // The content is 800 by 600 with a margin of 40 on each side, which adds 80 in both
    // directions. Content coordinates therefore become window coordinates by adding 40.
    EXPECT_EQ(window->size(), QSize(800 + 80, 600 + 80));
    // A QPointer turns null when its object is destroyed, so it can tell a deleted window from one
    // that is merely hidden.
    QPointer<QQuickWindow> first(window);
    // The margin, a text and the content's background take no part in closing.
    clickAt(QPoint(20, 20));
    // The window is 680 high, so this point lies at y = 665, in the bottom margin that starts at
    // 640.
    clickAt(QPoint(window->width() / 2, window->height() - 15));
    EXPECT_TRUE(model->showingSettings());
    // The tab column's empty foot: the content's own background.
    clickAt(QPoint(40 + 100, 40 + 580));
    EXPECT_TRUE(model->showingSettings());

    // The content's own Close button.
    const std::function<QQuickItem*(QQuickItem*)> closeButton = [&](QQuickItem* item) -> QQuickItem* {
        // Searches the sheet window's item tree depth first and returns the first match. The
        // search starts from that window's contentItem because the main window's player bar has a
        // "closeButton" too. Being a std::function lets the lambda call itself.
        if (item->objectName() == QLatin1String("closeButton"))
            return item;
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = closeButton(child))
                return found;
        }
        return nullptr;
    };
    QQuickItem* close = closeButton(window->contentItem());
    ASSERT_TRUE(close);
    // Mouse events take window coordinates, so the button's centre is mapped from its own
    // coordinates to the scene.
    const QPointF centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2));
    clickAt(centre.toPoint());
    EXPECT_FALSE(model->showingSettings());
    EXPECT_FALSE(sheet->window());
    // Each showing is a window of its own, gone once closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000));

    // Sign-out closes it with the window's move to the sign-in screen.
    ASSERT_TRUE(open());
    finish(auth->signOut());
    ASSERT_TRUE(shows(Screen::SignIn));
    EXPECT_FALSE(model->showingSettings());
    EXPECT_FALSE(sheet->window());
}

// Hiding the main window must do more than remove the sheet's window: the model's flag has to fall
// as well, so that the two agree.
TEST_F(MainViewTest, ClosingTheMainWindowClosesItsSheet)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    auto* sheet = host->findObject<SheetHost>(QStringLiteral("settingsSheet"));
    model->setShowingSettings(true);
    ASSERT_TRUE(sheet->window());
    host->window.hide();
    EXPECT_FALSE(sheet->window());
    EXPECT_FALSE(model->showingSettings());
}

// A sheet whose content leaves room: a text, a button and nothing between them; laid on
// nothing, or, as the program's sheets are, on a background of their own as large as the whole
// content, which is the sheet's surface and no content.
class DismissableSheetTest : public ::testing::TestWithParam<const char*> {};

// Each value replaces %1 in the QML below and leaves the outer item's brace open, since the
// template supplies the shared properties and the closing brace. The third value completes its
// inner Rectangle and leaves only the Item open.
INSTANTIATE_TEST_SUITE_P(Surfaces, DismissableSheetTest,
                         ::testing::Values("Item {", "Rectangle { color: \"white\"",
                                           "Item { Rectangle { anchors.fill: parent; color: \"white\" }"));

TEST_P(DismissableSheetTest, AClickBesideTheContentClosesTheSheetAndOnItOrTheMarginDoesNot)
{
    QQmlEngine engine;
    QQmlComponent content(&engine);
    content.setData(QStringLiteral(R"(
        import QtQuick
        import QtQuick.Controls
        %1
            implicitWidth: 300
            implicitHeight: 200
            Text { objectName: "words"; text: "Some words"; x: 0; y: 0; width: 120; height: 30 }
            Button { objectName: "button"; text: "Press"; x: 200; y: 160; width: 100; height: 40 }
        })").arg(QLatin1String(GetParam())).toUtf8(), QUrl());
    ASSERT_TRUE(content.isReady()) << content.errorString().toStdString();
    QQuickWindow parent;
    parent.show();
    // Declared after the engine, the component and the parent window, so the host is destroyed
    // before the things it was given.
    SheetHost host;
    // An object made in C++ has no QML context until one is set. This gives the host the engine's
    // root context before it has to show the content.
    QQmlEngine::setContextForObject(&host, engine.rootContext());
    host.setSheet(&content);
    host.setParentWindow(&parent);
    int dismissals = 0;
    // Counts the signal and then withdraws the sheet, as the owner of the presented state would
    // do.
    QObject::connect(&host, &SheetHost::dismissed, [&] {
        ++dismissals;
        host.setPresented(false);
    });

    // The content of 300 by 200 starts at (40, 40) and ends at (340, 240). The point (375, 260) is
    // therefore margin, while (42, 230) is two pixels inside the left edge, clear of both text and
    // button. The button covers x from 240 to 340 and y from 200 to 240, so (290, 220) hits it.
    const struct {
        const char* where;
        QPoint point; // in the sheet window
        bool closes;
    } cases[] = {
        {"the margin", {10, 10}, false},
        {"the margin beside the button", {375, 260}, false},
        {"the text", {40 + 20, 40 + 10}, false},
        {"the button", {40 + 250, 40 + 180}, false},
        {"the empty area", {40 + 150, 40 + 100}, true},
        {"the empty area by the edge", {42, 40 + 190}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        host.setPresented(true);
        ASSERT_TRUE(host.window());
        EXPECT_EQ(host.window()->size(), QSize(380, 280));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window()));
        // Comparing the count before and after catches a click that dismisses twice as well as one
        // that does nothing.
        const int before = dismissals;
        QTest::mouseClick(host.window(), Qt::LeftButton, {}, c.point);
        EXPECT_EQ(dismissals - before, c.closes ? 1 : 0);
        EXPECT_EQ(host.window() == nullptr, c.closes);
        // Puts the sheet away after rows that leave it open, so that every row starts with a fresh
        // presentation. After a dismissal it merely repeats false.
        host.setPresented(false);
    }
}

} // namespace

namespace {

using AppLayoutWindowTest = MainViewFixture;

// Kept beside the test binary for a person to look at.
void saveScreenshot(QQuickWindow& window, const QString& name)
{
    // The folder is relative to the working directory. mkpath also succeeds when it already
    // exists.
    QDir().mkpath(QStringLiteral("artifacts"));
    window.grabWindow().save(QStringLiteral("artifacts/%1.png").arg(name));
}

// The page that holds `item`, or nothing.
QString pageOf(QQuickItem* item)
{
    // Climbs from the item itself through its parents and stops at the nearest name ending in
    // "Page".
    for (; item; item = item->parentItem()) {
        if (item->objectName().endsWith("Page"))
            return item->objectName();
    }
    return {};
}

// All six pages stay in the scene at once, so each click is followed by a check of all of them,
// not only of the one chosen.
TEST_F(AppLayoutWindowTest, SidebarButtonsShowTheirPageAndOnlyThatPageTakesInput)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    const QStringList pages{"homePage", "dictationPage", "savedPage", "libraryPage", "digestsPage", "podcastsPage"};
    const QStringList buttons{"Home", "Dictation", "Saved", "Library", "Digests", "Podcasts"};
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        ASSERT_TRUE(host->click("sidebarButton" + buttons[i]));
        // Relies on both lists above having the order of the SidebarTab values, as the loop index
        // is compared with the enum's number.
        EXPECT_EQ(static_cast<int>(model->currentView()), i);
        for (const QString& page : pages) {
            QQuickItem* item = host->find(page);
            ASSERT_TRUE(item);
            const bool current = page == pages[i];
            // The opacity sits on the item around the page, whereas enabled is read from the page
            // itself. An item of opacity 0 still counts as visible and can take input in Qt Quick,
            // so fading alone would not keep clicks from hidden pages.
            EXPECT_EQ(item->parentItem()->opacity(), current ? 1.0 : 0.0);
            EXPECT_EQ(item->isEnabled(), current);
        }
        // What sits at the card's centre belongs to the page shown.
        QQuickItem* card = find("contentCard");
        const QPointF centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
        QQuickItem* hit = host->window.contentItem();
        // Follows the point down the item tree. Among siblings the last is tried first, since
        // later ones are drawn above earlier ones when their z is equal, and the descent ends
        // where no visible, enabled child contains the point.
        for (QQuickItem* next = hit; next;) {
            hit = next;
            next = nullptr;
            const auto children = hit->childItems();
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                QQuickItem* child = *it;
                if (child->isVisible() && child->isEnabled() && child->contains(child->mapFromScene(centre))) {
                    next = child;
                    break;
                }
            }
        }
        const QString owner = pageOf(hit);
        // An empty owner is accepted, because the descent may end on an item that lies in no page.
        EXPECT_TRUE(owner.isEmpty() || owner == pages[i]) << owner.toStdString();
    }
}

TEST_F(AppLayoutWindowTest, ProfileAndSettingsOpenTheSheetAndLeaveThePageAlone)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    model->setCurrentView(MainView::SidebarTab::Saved);
    EXPECT_EQ(find("profileLetter")->isVisible(), true);
    for (const char* button : {"profileButton", "settingsButton"}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(host->click(button));
        EXPECT_TRUE(model->showingSettings());
        EXPECT_EQ(model->currentView(), MainView::SidebarTab::Saved);
        // Closes the sheet again so that the second button has to open it by itself.
        model->setShowingSettings(false);
    }
}

TEST_F(AppLayoutWindowTest, CollapsingHidesLabelsAndBadgesAndTheHelpTextFollows)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    QQuickItem* sidebar = find("sidebar");
    ASSERT_TRUE(host->click("sidebarToggle"));
    EXPECT_FALSE(model->showLibrary());
    // Waits until the width is within half a pixel of 60, as it need not have its final value
    // right after the click. The expanded width is 200.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qAbs(sidebar->width() - 60) < 0.5; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !find("productName")->isVisible(); }, 10000));
    saveScreenshot(host->window, "layout-collapsed");
    ASSERT_TRUE(host->click("sidebarToggle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qAbs(sidebar->width() - 200) < 0.5; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("productName")->isVisible(); }, 10000));
    saveScreenshot(host->window, "layout-expanded");

    auto* state = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(state);
    state->setShowConfetti(true);
    // Waits for the QML side to create the 120 pieces, so that the screenshot shows the burst.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("confettiPieces")->property("count").toInt() == 120; }, 10000));
    saveScreenshot(host->window, "layout-burst");
}

TEST_F(AppLayoutWindowTest, TheCardKeepsItsWidthWhenTheWindowIsNarrowerThanItsMinimum)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    QQuickItem* card = find("contentCard");
    QQuickItem* page = find("dictationPage");
    // The card is 212 narrower than the window down to a width of 900: 1200 gives 988 and 900
    // gives 688. At 700 it would shrink to 488 but stays at 688.
    for (const auto& [width, cardWidth] : {std::pair{1200, 988}, {900, 688}, {700, 688}}) {
        SCOPED_TRACE(width);
        // Resizes the root item rather than the window, so the width is not subject to the window
        // system's limits.
        host->root()->setSize(QSizeF(width, 600));
        EXPECT_EQ(card->width(), cardWidth);
        EXPECT_EQ(page->width(), cardWidth);
    }
}

TEST_F(AppLayoutWindowTest, TheBellsPopoverCelebratesAndTheHeaderThrowsConfettiWithoutBlockingClicks)
{
    ASSERT_NO_FATAL_FAILURE(toMainLayout());
    auto* state = find("appLayout")->property("layoutModel").value<AppLayout*>();
    ASSERT_TRUE(host->click("bellButton"));
    EXPECT_TRUE(state->showNotifications());
    // The button is looked up anew on each round and tested for null first, as it may not exist
    // until the popover has opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("celebrateButton") && find("celebrateButton")->isVisible(); }, 10000));
    ASSERT_TRUE(host->click("celebrateButton"));
    EXPECT_FALSE(state->showNotifications());
    // The burst begins 200 ms after the click, not earlier: at 199 nothing shows, and one more
    // millisecond starts it. The popover is already closed by then.
    clock->advance(199);
    EXPECT_FALSE(state->showConfetti());
    clock->advance(1);
    ASSERT_TRUE(state->showConfetti());
    EXPECT_EQ(state->confetti()->pieces().size(), 120);
    EXPECT_EQ(state->confetti()->pieces().first().x, host->window.width() / 2.0);

    // A page button works during the burst.
    ASSERT_TRUE(host->click("sidebarButtonLibrary"));
    EXPECT_EQ(model->currentView(), MainView::SidebarTab::Library);
    // Four seconds after its start the burst is over and its pieces are removed, not just hidden.
    clock->advance(4000);
    EXPECT_FALSE(state->showConfetti());
    EXPECT_TRUE(state->confetti()->pieces().isEmpty());

    // Here the clock is not moved between click and check: the header starts a burst at once,
    // without the 200 ms delay, and can do so after an earlier one has ended.
    ASSERT_TRUE(host->click("sidebarHeader"));
    EXPECT_TRUE(state->showConfetti());
}

} // namespace
