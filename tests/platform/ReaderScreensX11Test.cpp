#include <QGuiApplication>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "models/ReaderFontOption.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderPalette.h"
#include "services/AudioRecorderService.h"
#include "services/InstantTTSService.h"
#include "services/NotesService.h"
#include "support/FakeDesktopSettings.h"
#include "support/LongTexts.h"
#include "support/MissingGlyphs.h"
#include "support/QuickWindowHost.h"
#include "support/ReaderOnScreen.h"
#include "support/ScreenInk.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "support/X11Screenshot.h"

namespace {

constexpr const char* article =
    "By Mira Okafor\n\nMost of what we read arrives in pieces, and reading well asks for a page that stays still.\n\n"
    "## What a calm page needs\n\nA few things help:\n- Plain paragraphs\n- A narrow column\n\nNone of this is new.";
const QString source = QStringLiteral("https://journal.example.net/notes/calm-reading");

// The reader's screens as a person sees them on the test session's X server, filling the screen
// as they do by default: real windows and QML, the pointer through XTest, what X shows grabbed
// with ffmpeg; the fades run on a virtual clock.
class ReaderScreensX11Test : public ::testing::Test, protected ReaderOnScreen {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(store.settings.focusReaderFullViewport());
    }
    void TearDown() override { closeReader(reader); }

    void open(const QString& content, const QString& title = QStringLiteral("Notes on Calm Reading"))
    {
        showText(reader, title, content, source);
        waitUntilPlaced();
    }
    FocusReaderController::LoadId openLoading()
    {
        const FocusReaderController::LoadId load = reader.showLoading(source, QStringLiteral("Fetching article..."));
        EXPECT_TRUE(waitForItem("loadingMessage"));
        waitUntilPlaced();
        return load;
    }
    // The window takes the screen's free area once it has drawn its first frame.
    static void waitUntilPlaced()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] { return readerWindow() && readerWindow()->geometry() == available; }, 10000));
    }
    // Lets every fade run to its end.
    void settle() { clock->advance(1000); }
    // What X shows of the reader window now, kept as artifacts/<name>.png. The pointer rests on
    // the footer's empty stretch, where the grab draws it over nothing a test looks at.
    QImage screenshot(const QString& name)
    {
        QQuickView* window = readerWindow();
        const QPoint rest = window->mapToGlobal(QPoint(window->width() * 3 / 4, window->height() - 3));
        pointer.moveTo(rest.x(), rest.y());
        pointer.sync();
        const QImage shot = x11Screenshot(*window, name);
        EXPECT_FALSE(shot.isNull()) << qPrintable(name);
        return shot;
    }
    // Where `target` lies in the window, and so in a screenshot of it.
    static QRect rectOf(QQuickItem* target)
    {
        return target->mapRectToScene(QRectF(0, 0, target->width(), target->height())).toAlignedRect();
    }
    // Where `target` lies on the screen.
    static QRect screenRectOf(QQuickItem* target)
    {
        return rectOf(target).translated(target->window()->mapToGlobal(QPoint(0, 0)));
    }
    static double opacityOf(const QString& name)
    {
        QQuickItem* found = item(name);
        return found ? found->opacity() : 0.0;
    }
    QColor background() const { return ReaderPalette::backgroundColor(store.settings.focusReaderTheme()); }

    // A long article, open with the keys in its window, filling the screen or in a window of its
    // own size that the pointer can leave.
    void openLongArticle(bool fillScreen = true)
    {
        store.settings.setFocusReaderFullViewport(fillScreen);
        showText(reader, QStringLiteral("A Long Read"), LongTexts::article(50000), source);
        // The text's rest arrives after its first screen; the keys are tried on the whole of it.
        ASSERT_TRUE(QTest::qWaitFor([] { return !readerView()->paragraphs()->hasRest(); }, 10000));
        if (fillScreen)
            waitUntilPlaced();
        settle();
        readerWindow()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == readerWindow(); }, 10000));
    }
    static QQuickItem* column() { return item("articleColumn"); }
    static double scrolled() { return column()->property("contentY").toDouble(); }
    // From one line of the first paragraph to the next, as the text is set on the screen.
    static double linePitch()
    {
        QQuickItem* body = item("paragraph_0");
        QRectF first;
        QRectF next;
        int position = 0;
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
        QMetaObject::invokeMethod(body, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, 1),
                                  Q_ARG(qreal, first.bottom() + first.height() / 2));
        QMetaObject::invokeMethod(body, "positionToRectangle", Q_RETURN_ARG(QRectF, next), Q_ARG(int, position));
        return next.top() - first.top();
    }
    // Holds `keys` as a hand does and waits, on the virtual clock, for the text to move and come
    // to rest; false when it never moved. `glided` tells whether its first frame went only part of
    // the way, in the right direction.
    bool scrollWith(const QList<xcb_keysym_t>& keys, bool* glided = nullptr)
    {
        const double before = scrolled();
        pointer.hold(keys, 150);
        if (!QTest::qWaitFor([&] {
                clock->advance(ReaderFade::frameMs);
                return scrolled() != before;
            }, 10000))
            return false;
        const double firstStep = scrolled();
        settle();
        if (glided)
            *glided = firstStep != scrolled() && (firstStep - before) * (scrolled() - before) > 0;
        return true;
    }

    // The pointer inside the window, on the footer: the toolbar shows.
    void pointerInside()
    {
        const QPoint inside = onScreen(item("readingStatistics"));
        pointer.moveTo(inside.x(), inside.y());
        ASSERT_TRUE(QTest::qWaitFor([] { return readerView()->showToolbar(); }, 10000));
    }
    // The text has the keys: Down moves it a line.
    void expectDownMovesALine()
    {
        const double before = scrolled();
        ASSERT_TRUE(scrollWith({XK_Down})) << "Down moved nothing";
        EXPECT_NEAR(scrolled() - before, linePitch(), 1.0);
    }
    // An entry of a menu open over the reader, once it is drawn.
    static QQuickItem* menuItem(const QString& name)
    {
        for (QQuickItem* child : readerWindow()->contentItem()->childItems()) {
            QQuickItem* found = QuickWindowHost::find(child, name);
            if (found && found->isVisible() && found->height() > 0)
                return found;
        }
        return nullptr;
    }

    ScopedScheduler clock;
    TemporarySettings store;
    InstantTTSService tts{&store.settings};
    NotesService notes{store.dir.path()};
    QuickReaderWindows windows{store.settings, tts, notes};
    std::unique_ptr<FocusReaderController> readerOwner = makeReader(windows, store.settings);
    FocusReaderController& reader = *readerOwner;
};

// The Content Width slider moves the column at once, while the reader stays open.
TEST_F(ReaderScreensX11Test, ContentWidthMovesTheColumnWhileOpen)
{
    open(QStringLiteral("Most of what we read arrives in pieces, and reading well asks for a page that stays still. ")
             .repeated(8));
    settle();
    QQuickItem* column = item("articleColumn");
    QQuickItem* paragraph = item("paragraph_0");
    auto left = [&] { return paragraph->mapToItem(column, QPointF(0, 0)).x(); };
    EXPECT_EQ(left(), (column->width() - 680) / 2);

    openSettings();
    for (const auto& [fraction, width] : {std::pair{1.5, 900}, std::pair{-0.5, 500}}) {
        dragSlider(item("contentWidthSlider"), fraction);
        ASSERT_EQ(store.settings.focusReaderMaxWidth(), width);
        ASSERT_TRUE(QTest::qWaitFor([&] { return left() == (column->width() - width) / 2; }, 2000))
            << width << ": the text starts at " << left();
        EXPECT_EQ(paragraph->width(), width);
    }
    readerView()->setShowSettings(false);

    // On the screen the text keeps to its narrow column, with blank margins either side.
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        readerView()->setTheme(theme);
        const QImage shot = screenshot("reader-content-width-500-" + theme);
        const QRect text = rectOf(paragraph);
        EXPECT_EQ(inkIn(shot, QRect(0, text.top(), text.left(), text.height()), background()), 0) << qPrintable(theme);
        EXPECT_EQ(inkIn(shot, QRect(text.right() + 1, text.top(), shot.width(), text.height()), background()), 0)
            << qPrintable(theme);
        EXPECT_GT(inkIn(shot, text, background()), 1000) << qPrintable(theme);
    }
}

// A text that replaces the loading screen opens at its top: the title below the toolbar, after
// the column's top padding; a larger text size keeps it there.
TEST_F(ReaderScreensX11Test, TextAfterTheLoadingScreenOpensAtItsTop)
{
    const FocusReaderController::LoadId load = openLoading();
    // Longer than the window: a text that fits would be pulled back into view by the list's bounds.
    const QString longArticle = QString::fromUtf8(article) + QStringLiteral("\n\nA paragraph that goes on, and on.").repeated(40);
    reader.contentLoaded(QStringLiteral("Notes on Calm Reading"), longArticle, QStringLiteral("c1"), load);
    ASSERT_TRUE(waitForItem("paragraph_0"));
    settle();
    QQuickItem* toolbar = item("readerToolbar");
    QQuickItem* title = item("articleTitle");
    auto titleTop = [&] { return title->mapToScene(QPointF(0, 0)).y(); };
    const double padded = toolbar->height() + 40;
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleTop() == padded; }, 2000)) << "the title starts at " << titleTop();

    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        readerView()->setTheme(theme);
        const QImage shot = screenshot("reader-after-loading-" + theme);
        const QRect padding(0, int(toolbar->height()), shot.width(), 40);
        EXPECT_EQ(inkIn(shot, padding, background()), 0) << qPrintable(theme);
        EXPECT_GT(inkIn(shot, rectOf(title), background()), 500) << qPrintable(theme);
    }

    store.settings.setFocusReaderFontSize(28);
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->property("font").value<QFont>().pixelSize() == 40; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return titleTop() == padded; }, 2000)) << "the title starts at " << titleTop();
}

// Opened on a text, the reading layout fades in from transparent over half a second, easing out.
TEST_F(ReaderScreensX11Test, OpeningFadesTheTextIn)
{
    open(QString::fromUtf8(article));
    const QRect text = rectOf(item("paragraph_1"));
    EXPECT_EQ(opacityOf("readingLayout"), 0.0);
    EXPECT_EQ(inkIn(screenshot("reader-fade-start"), text, background()), 0);

    double previous = 0;
    for (qint64 t = 50; t < FocusReaderView::contentFadeMs; t += 50) {
        clock->advance(50);
        const double opacity = opacityOf("readingLayout");
        EXPECT_GT(opacity, previous) << t;
        EXPECT_LT(opacity, 1.0) << t;
        previous = opacity;
        // Easing out: past the middle of the time, more than half the way.
        if (t == FocusReaderView::contentFadeMs / 2) {
            EXPECT_GT(opacity, 0.5);
        }
    }
    clock->advance(50);
    EXPECT_EQ(opacityOf("readingLayout"), 1.0);
    EXPECT_GT(inkIn(screenshot("reader-fade-end"), text, background()), 1000);
}

// The loading screen fades out while the text fades in, so the window is never blank between
// them; a failure fades in its error screen the same way.
TEST_F(ReaderScreensX11Test, LoadingScreenCrossFadesToTheTextOrTheError)
{
    for (const bool fails : {false, true}) {
        const FocusReaderController::LoadId load = openLoading();
        EXPECT_EQ(opacityOf("loadingView"), 1.0);
        if (fails)
            reader.showError(QStringLiteral("Could not fetch this page."), load);
        else
            reader.contentLoaded(QStringLiteral("Notes"), QString::fromUtf8(article), std::nullopt, load);
        const QString arriving = fails ? QStringLiteral("errorView") : QStringLiteral("readingLayout");
        ASSERT_TRUE(waitForItem(arriving));
        const qint64 arrivingMs = fails ? FocusReaderView::screenFadeMs : FocusReaderView::contentFadeMs;

        // A moment after the change, both screens show, each part way.
        clock->advance(FocusReaderView::screenFadeMs / 3);
        const QImage middle = screenshot(QStringLiteral("reader-cross-fade-%1").arg(fails ? "error" : "text"));
        EXPECT_GT(inkIn(middle, rectOf(item("loadingMessage")), background()), 0) << fails;
        EXPECT_GT(inkIn(middle, rectOf(item(fails ? "errorMessage" : "paragraph_1")), background()), 0) << fails;

        for (qint64 t = FocusReaderView::screenFadeMs / 3; t <= arrivingMs; t += 20) {
            const double leaving = opacityOf("loadingView");
            const double coming = opacityOf(arriving);
            EXPECT_GE(leaving + coming, 0.7) << fails << " at " << t << " ms";
            EXPECT_EQ(leaving == 0.0, t >= FocusReaderView::screenFadeMs) << fails << " at " << t << " ms";
            EXPECT_EQ(coming == 1.0, t >= arrivingMs) << fails << " at " << t << " ms";
            clock->advance(20);
        }
        EXPECT_FALSE(item("loadingView"));
        EXPECT_EQ(opacityOf(arriving), 1.0);
        reader.close();
    }
}

// A second text for the same fetch replaces the first: it starts transparent and fades in a tenth
// of a second later.
TEST_F(ReaderScreensX11Test, NewTextFadesInAfterAMoment)
{
    const FocusReaderController::LoadId load = openLoading();
    reader.contentLoaded(QStringLiteral("Notes"), QStringLiteral("The first text."), std::nullopt, load);
    ASSERT_TRUE(waitForItem("paragraph_0"));
    settle();
    reader.contentLoaded(QStringLiteral("Notes"), QStringLiteral("The second text."), std::nullopt, load);
    EXPECT_EQ(opacityOf("readingLayout"), 0.0);
    clock->advance(FocusReaderView::newTextFadeDelayMs);
    EXPECT_EQ(opacityOf("readingLayout"), 0.0);
    clock->advance(FocusReaderView::contentFadeMs / 2);
    EXPECT_GT(opacityOf("readingLayout"), 0.5);
    EXPECT_LT(opacityOf("readingLayout"), 1.0);
    clock->advance(FocusReaderView::contentFadeMs / 2);
    EXPECT_EQ(opacityOf("readingLayout"), 1.0);
    EXPECT_EQ(item("paragraph_0")->property("text").toString(), "The second text.");
}

// In every face offered, headings draw heavier than the body text, and Chinese, Japanese and
// Korean text draws in the text, in the title above it and in the toolbar's title.
TEST_F(ReaderScreensX11Test, EveryFaceDrawsBoldHeadingsAndCjkText)
{
    const QString cjk = QString::fromUtf8("静かな読書のための文章です。中文段落。한국어 문장입니다.");
    open("Calm Reading\n\nCalm Reading.\n\n" + cjk, QString::fromUtf8("静かな読書"));
    settle();
    for (const ReaderFontOption& option : ReaderFontOption::readerFontOptions()) {
        readerView()->chooseFont(option.fontName);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return item("paragraph_0")->property("font").value<QFont>().family() == option.fontName;
        }, 2000)) << qPrintable(option.fontName);
        const QImage shot = screenshot("reader-face-" + option.id);
        const QColor white = background();
        // The same words, the heading at 22 px and the body at 18, their ink scaled by the square of
        // the size. A face drawn regular at both sizes comes out under 1 (the smaller text's stems
        // are hinted thicker); the bold faces here, over 1.14.
        const double heading = inkIn(shot, rectOf(item("paragraph_0")), white) / (22.0 * 22.0);
        const double body = inkIn(shot, rectOf(item("paragraph_1")), white) / (18.0 * 18.0);
        EXPECT_GT(heading, 1.1 * body) << qPrintable(option.name) << ": heading " << heading << ", body " << body;

        for (const char* name : {"paragraph_2", "articleTitle", "toolbarTitle"}) {
            QQuickItem* text = item(name);
            const QString shown = text->property("text").toString();
            EXPECT_GT(inkIn(shot, rectOf(text), white), 10.0 * shown.size()) << qPrintable(option.name) << ' ' << name;
            EXPECT_EQ(missingGlyphs(text->property("font").value<QFont>(), shown), 0) << qPrintable(option.name) << ' ' << name;
        }
    }
}

// The read-aloud bar floats at the bottom of the screen, over the reader: the loading screen's hint
// and the footer keep above it while it shows, and come back down after.
TEST_F(ReaderScreensX11Test, HintAndFooterStayAboveTheReadAloudBar)
{
    QQmlEngine engine;
    FloatingPanelWindow panel(engine);
    FloatingHUDController hud(panel, *clock);
    GrantedMicrophonePermission microphone;
    AudioRecorderService recorder(store.settings, microphone);
    FakeDesktopSettings desktopSettings;
    PillIndicatorView pill({hud, tts, recorder, store.settings, nullptr, desktopSettings, *clock});
    ASSERT_TRUE(panel.setContent(QString::fromLatin1(FloatingHUDController::viewFile), {{"pill", QVariant::fromValue(&pill)}}));
    // The pill's view reads the HUD and its view model: it goes first.
    const auto dropContent = qScopeGuard([&] { delete panel.content(); });
    windows.keepClearOf(panel.quickWindow());
    auto bar = [&] { return panel.quickWindow()->geometry(); };
    // Each new pill fades in over its predecessor.
    auto barDrawn = [&] {
        QQuickItem* pills = QuickWindowHost::find(panel.content(), QStringLiteral("pills"));
        return pills && pills->opacity() == 1.0;
    };
    auto clearOfBar = [&](const char* name) {
        QQuickItem* found = item(name);
        return found && panel.isVisible() && screenRectOf(found).bottom() < bar().top();
    };

    const FocusReaderController::LoadId load = openLoading();
    hud.showGenerating(QStringLiteral("Fetching article..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clearOfBar("closeHint"); }, 10000))
        << "hint ends at " << screenRectOf(item("closeHint")).bottom() << ", bar starts at " << bar().top();
    EXPECT_TRUE(bar().intersects(readerWindow()->geometry()));
    ASSERT_TRUE(QTest::qWaitFor(barDrawn, 10000));
    screenshot("reader-loading-above-bar");

    reader.contentLoaded(QStringLiteral("Notes"), QString::fromUtf8(article), std::nullopt, load);
    hud.updateTTSState(false, true, false);
    ASSERT_TRUE(waitForItem("readerFooter"));
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clearOfBar("readerFooter"); }, 10000))
        << "footer ends at " << screenRectOf(item("readerFooter")).bottom() << ", bar starts at " << bar().top();
    ASSERT_TRUE(QTest::qWaitFor(barDrawn, 10000));
    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        readerView()->setTheme(theme);
        const QImage shot = screenshot("reader-footer-above-bar-" + theme);
        EXPECT_GT(inkIn(shot, rectOf(item("readingStatistics")), background()), 100) << qPrintable(theme);
    }

    hud.updateTTSState(false, false, false);
    clock->advance(FloatingHUDController::fadeMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screenRectOf(item("readerFooter")).bottom() == readerWindow()->geometry().bottom();
    }, 10000));
}

// The reader's keys move a long article by a line, by a page less a line that stays in sight,
// and to either end, with a short glide; held keys and the chords people use, both Ctrl keys.
// The pointer rests where it was when the reader opened, untouched, as a reader's does: the
// toolbar stays, so the page keeps its height as paragraphs and gaps pass under the pointer.
TEST_F(ReaderScreensX11Test, ScrollKeysMoveTheTextByLinePageAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle());
    ASSERT_TRUE(readerView()->showToolbar());
    const double line = linePitch();
    const double page = column()->height() - line;
    ASSERT_GT(line, 10);
    ASSERT_GT(page, 10 * line);

    enum class End { None, Top, Bottom };
    struct Case {
        const char* name;
        QList<xcb_keysym_t> keys;
        double distance;
        End end = End::None;
    };
    const Case cases[] = {
        {"Down", {XK_Down}, line},
        {"Up", {XK_Up}, -line},
        {"Page Down", {XK_Next}, page},
        {"Page Up", {XK_Prior}, -page},
        {"Space", {XK_space}, page},
        {"Shift+Space", {XK_Shift_L, XK_space}, -page},
        {"End", {XK_End}, 0, End::Bottom},
        {"Home", {XK_Home}, 0, End::Top},
        {"Right Ctrl+End", {XK_Control_R, XK_End}, 0, End::Bottom},
        {"Ctrl+Home", {XK_Control_L, XK_Home}, 0, End::Top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Somewhere in the middle, where a wheel would have left it.
        column()->setProperty("contentY", column()->property("originY").toDouble() + 40000);
        // The list lays out the paragraphs there, and corrects its guesses, by the next frame.
        QSignalSpy drawn(readerWindow(), &QQuickWindow::frameSwapped);
        ASSERT_TRUE(drawn.wait(10000));
        // How far the text moves on the screen, by a paragraph at the edge the text moves away
        // from, which stays in view: the list may renumber its content as it lays out paragraphs
        // on the way, which moves nothing.
        QQuickItem* marker = nullptr;
        const double edge = c.distance > 0 ? column()->height() - 5 : 5;
        QMetaObject::invokeMethod(column(), "itemAt", Q_RETURN_ARG(QQuickItem*, marker),
                                  Q_ARG(qreal, column()->width() / 2), Q_ARG(qreal, scrolled() + edge));
        ASSERT_TRUE(marker || c.end != End::None);
        QPointer<QQuickItem> watched(marker);
        const double markerFrom = marker ? marker->mapToItem(column(), QPointF(0, 0)).y() : 0;
        bool glided = false;
        ASSERT_TRUE(scrollWith(c.keys, &glided));
        EXPECT_TRUE(readerView()->showToolbar()) << "the toolbar went with the pointer still on the text";
        switch (c.end) {
        case End::None:
            EXPECT_TRUE(glided) << "the text jumped";
            ASSERT_TRUE(watched) << "the paragraph left the list";
            EXPECT_NEAR(markerFrom - watched->mapToItem(column(), QPointF(0, 0)).y(), c.distance, 1.0);
            break;
        case End::Top:
            EXPECT_TRUE(column()->property("atYBeginning").toBool());
            EXPECT_TRUE(item("articleTitle")->isVisible());
            EXPECT_GE(item("articleTitle")->mapToItem(column(), QPointF(0, 0)).y(), 0);
            break;
        case End::Bottom: {
            // The last paragraphs take their line spacing once laid out; the view follows the end.
            EXPECT_TRUE(QTest::qWaitFor([] { return column()->property("atYEnd").toBool(); }, 2000));
            const int last = readerView()->paragraphs()->rowCount() - 1;
            QQuickItem* lastParagraph = item("paragraph_" + QString::number(last));
            ASSERT_TRUE(lastParagraph) << "the last paragraph is not laid out";
            const double bottom = lastParagraph->mapToItem(column(), QPointF(0, lastParagraph->height())).y();
            EXPECT_LE(bottom, column()->height());
            EXPECT_GT(bottom, column()->height() - 100);
            break;
        }
        }
    }
}

// Whatever held the keys (a panel, the AI actions menu, the Add Note card, a toolbar button the
// toolbar took with it when it hid) gives them back to the text when it goes: the next Down
// scrolls without a click.
TEST_F(ReaderScreensX11Test, KeysStayWithTheTextAfterPanelsClose)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    auto clickOn = [&](QQuickItem* target, std::optional<QPointF> at = std::nullopt) {
        ASSERT_TRUE(target);
        const QPoint point = onScreen(target, at);
        pointer.click(point.x(), point.y());
    };
    struct Case {
        const char* name;
        std::function<void()> openAndClose;
    };
    const Case cases[] = {
        {"reading settings", [&] {
             clickOn(item("readingSettingsButton"));
             ASSERT_TRUE(waitForItem("settingsCard"));
             clickOn(item("settingsBackdrop"), QPointF(40, 200));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("settingsCard"); }, 10000));
         }},
        {"notes panel", [&] {
             clickOn(item("notesButton"));
             clickOn(waitForItem("notesCloseButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("notesPanel"); }, 10000));
         }},
        {"Add Note card", [&] {
             clickOn(item("addNoteButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return item("noteEditor") && item("noteEditor")->hasActiveFocus(); }, 10000));
             clickOn(item("addNoteCancelButton"));
             ASSERT_TRUE(QTest::qWaitFor([] { return !item("addNoteCard"); }, 10000));
         }},
        {"AI actions menu", [&] {
             clickOn(item("aiActionsButton"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return menuItem("copyForAI"); }, 10000));
             clickOn(item("readingStatistics"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !menuItem("copyForAI"); }, 10000));
         }},
        {"toolbar", [&] {
             // Back from the text to the last toolbar button, which shows its ring, and Down still
             // scrolls from there.
             pointer.hold({XK_Shift_L, XK_Tab}, 150);
             QQuickItem* button = item("readingSettingsButton");
             ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("visualFocus").toBool(); }, 10000));
             // As the user sees it, in both reader themes: the ring around the button, nothing
             // cut or shifted in the toolbar.
             for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
                 readerView()->setTheme(theme);
                 const QImage shot = screenshot("reader-toolbar-keyboard-ring-" + theme);
                 const QRect ring = rectOf(button).adjusted(-2, -2, 2, 2);
                 const QRect inside = rectOf(button).adjusted(2, 2, -2, -2);
                 EXPECT_GT(inkIn(shot, ring, background()) - inkIn(shot, inside, background()), 2 * ring.width())
                     << qPrintable(theme);
             }
             ASSERT_TRUE(scrollWith({XK_Down}));
             const QPoint outside = readerWindow()->mapToGlobal(QPoint(-20, -20));
             ASSERT_TRUE(outside.x() >= 0 && outside.y() >= 0);
             pointer.moveTo(outside.x(), outside.y());
             ASSERT_TRUE(QTest::qWaitFor([] { return !readerView()->showToolbar(); }, 10000));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(pointerInside());
        ASSERT_NO_FATAL_FAILURE(c.openAndClose());
        ASSERT_NO_FATAL_FAILURE(expectDownMovesALine());
    }
}

// Escape closes the topmost of what lies over the text, one per press: the AI actions menu, the
// Add Note card, the reading settings, the notes panel, and only then the reader. After each
// close the text has the keys again.
TEST_F(ReaderScreensX11Test, EscapeClosesTheTopmostPieceThenTheReader)
{
    ASSERT_NO_FATAL_FAILURE(openLongArticle(false));
    auto clickOn = [&](const char* name) {
        QQuickItem* target = waitForItem(name);
        ASSERT_TRUE(target) << name;
        const QPoint point = onScreen(target);
        pointer.click(point.x(), point.y());
    };
    // What shows of each piece, by name.
    auto shown = [](const QString& piece) {
        if (piece == "menu")
            return menuItem(QStringLiteral("copyForAI")) != nullptr;
        const QString name = piece == "card" ? "addNoteCard" : piece == "settings" ? "settingsCard" : "notesPanel";
        QQuickItem* found = item(name);
        return found && found->isVisible();
    };
    const QStringList pieces{"menu", "card", "settings", "notes"};
    struct Case {
        const char* name;
        std::function<void()> open;
        // What still shows after each Escape, the first press first.
        QList<QStringList> left;
    };
    const Case cases[] = {
        {"AI actions menu", [&] {
             clickOn("aiActionsButton");
             ASSERT_TRUE(QTest::qWaitFor([] { return menuItem("copyForAI"); }, 10000));
             // Under its button, as the user sees it in both reader themes.
             for (const QString& theme : {QStringLiteral("dark"), QStringLiteral("light")}) {
                 readerView()->setTheme(theme);
                 screenshot("reader-ai-actions-menu-" + theme);
                 const QRectF entry = menuItem("copyForAI")->mapRectToScene(QRectF(0, 0, 1, 1));
                 EXPECT_GT(entry.top(), rectOf(item("aiActionsButton")).bottom()) << qPrintable(theme);
             }
         }, {{}}},
        {"Add Note card", [&] { clickOn("addNoteButton"); }, {{}}},
        {"reading settings", [&] { clickOn("readingSettingsButton"); }, {{}}},
        {"notes panel", [&] { clickOn("notesButton"); }, {{}}},
        {"Add Note card from the notes panel", [&] {
             clickOn("notesButton");
             clickOn("notesAddButton");
         }, {{"notes"}, {}}},
        {"reading settings over the notes panel", [&] {
             clickOn("notesButton");
             ASSERT_TRUE(waitForItem("notesPanel"));
             // The panel covers the toolbar's end: back from the text to its last button.
             pointer.hold({XK_Shift_L, XK_Tab}, 150);
             ASSERT_TRUE(QTest::qWaitFor([] { return item("readingSettingsButton")->hasActiveFocus(); }, 10000));
             pointer.hold({XK_space}, 150);
         }, {{"notes"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(pointerInside());
        ASSERT_NO_FATAL_FAILURE(c.open());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return std::count_if(pieces.begin(), pieces.end(), shown) == c.left.first().size() + 1;
        }, 10000)) << "the pieces did not open";
        for (const QStringList& left : c.left) {
            pointer.hold({XK_Escape}, 150);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return std::all_of(pieces.begin(), pieces.end(), [&](const QString& piece) {
                    return shown(piece) == left.contains(piece);
                });
            }, 10000)) << "expected only " << qPrintable(left.join(", ")) << " to show";
            ASSERT_TRUE(reader.isShowing());
            ASSERT_NO_FATAL_FAILURE(expectDownMovesALine());
        }
    }

    // With nothing over the text, Escape closes the reader.
    pointer.hold({XK_Escape}, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.isShowing(); }, 10000));
}

} // namespace
