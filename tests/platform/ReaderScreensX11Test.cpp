#include <QGuiApplication>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRawFont>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <optional>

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
#include "support/MissingGlyphs.h"
#include "support/QuickWindowHost.h"
#include "support/ReaderOnScreen.h"
#include "support/ReaderScreenFixture.h"
#include "support/ScreenInk.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "support/X11Screenshot.h"

namespace {

constexpr const char* article =
    "By Mira Okafor\n\nMost of what we read arrives in pieces, and reading well asks for a page that stays still.\n\n"
    "## What a calm page needs\n\nA few things help:\n- Plain paragraphs\n- A narrow column\n\nNone of this is new.";

// The reader's screens: placement, fades, faces and the read-aloud bar.
class ReaderScreensX11Test : public ReaderScreenFixture {
protected:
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
        EXPECT_TRUE(waitForFirstFrame());
        return load;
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

// Opened on a text, the reading layout fades in from transparent over half a second, easing out,
// from the first frame on screen: a window that maps late (a slow window manager, a busy machine)
// still shows the whole fade, not the text at once.
TEST_F(ReaderScreensX11Test, OpeningFadesTheTextIn)
{
    reader.show(QStringLiteral("Notes on Calm Reading"), QString::fromUtf8(article), source, QStringLiteral("c1"));
    QPointer<QQuickWindow> window;
    for (QWindow* each : QGuiApplication::topLevelWindows()) {
        if (each->objectName() == QLatin1String("focusReaderWindow"))
            window = qobject_cast<QQuickWindow*>(each);
    }
    ASSERT_TRUE(window);
    std::optional<double> firstFrame;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (!firstFrame)
            firstFrame = opacityOf("readingLayout");
    });
    // Longer than the fade goes by before the window has drawn anything.
    clock->advance(2 * FocusReaderView::contentFadeMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstFrame.has_value(); }, 10000));
    EXPECT_EQ(*firstFrame, 0.0) << "the first frame shown";
    ASSERT_TRUE(waitForFirstFrame());
    waitUntilPlaced();
    const QRect text = rectOf(waitForItem("paragraph_1"));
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

// In every face offered, emoji in the text draw in their colours (the desktop's colour emoji face),
// not as grey outlines of a text face that happens to have them.
TEST_F(ReaderScreensX11Test, EveryFaceDrawsEmojiInColour)
{
    const QStringList emoji{QString::fromUtf8("\U0001F600"), QString::fromUtf8("\u2764\uFE0F"),
                            QString::fromUtf8("\U0001F44D")};
    const QString line = QStringLiteral("Calm %1 reading %2 again %3 today.").arg(emoji[0], emoji[1], emoji[2]);
    open(line);
    settle();
    QQuickItem* paragraph = item("paragraph_0");
    // Where the characters from `start` to `end` are drawn in the window.
    auto areaOf = [&](int start, int end) {
        QRectF first;
        QRectF after;
        QMetaObject::invokeMethod(paragraph, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, start));
        QMetaObject::invokeMethod(paragraph, "positionToRectangle", Q_RETURN_ARG(QRectF, after), Q_ARG(int, end));
        return paragraph->mapRectToScene(QRectF(first.left(), first.top(), after.left() - first.left(), first.height()))
            .toAlignedRect();
    };
    // The share of the pixels in `area` that are clearly coloured: grey text has none.
    auto colourIn = [](const QImage& shot, const QRect& area) {
        qsizetype coloured = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                coloured += std::max({pixel.red(), pixel.green(), pixel.blue()}) -
                                std::min({pixel.red(), pixel.green(), pixel.blue()}) > 80;
            }
        }
        return double(coloured) / std::max(1, area.width() * area.height());
    };
    for (const ReaderFontOption& option : ReaderFontOption::readerFontOptions()) {
        readerView()->chooseFont(option.fontName);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return paragraph->property("font").value<QFont>().family() == option.fontName;
        }, 2000)) << qPrintable(option.fontName);
        const QImage shot = screenshot("reader-emoji-" + option.id);
        const QRawFont face = QRawFont::fromFont(paragraph->property("font").value<QFont>());
        for (const QString& one : emoji) {
            // A face with emoji outlines of its own draws them itself (DejaVu Sans, where it is
            // the desktop's interface font and so the System option).
            if (face.supportsCharacter(one.toUcs4().constFirst()))
                continue;
            const int start = int(line.indexOf(one));
            const QRect area = areaOf(start, start + int(one.size()));
            ASSERT_GT(area.width(), 4) << qPrintable(option.name) << ' ' << qPrintable(one);
            EXPECT_GT(colourIn(shot, area), 0.15) << qPrintable(option.name) << ' ' << qPrintable(one) << " is drawn in grey";
        }
        // The words around them stay in the text's own grey.
        EXPECT_LT(colourIn(shot, areaOf(0, 4)), 0.01) << qPrintable(option.name);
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
    auto barDrawn = [&] { return panel.content()->property("pillFade").toDouble() == 1.0; };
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
    // What dims the reader for the Add Note card or the reading settings dims it down to the
    // window's edge, the strip beside the bar too.
    for (const bool addNote : {true, false}) {
        SCOPED_TRACE(addNote ? "Add Note" : "reading settings");
        addNote ? readerView()->setShowAddNote(true) : readerView()->setShowSettings(true);
        ASSERT_TRUE(waitForItem(addNote ? "addNoteCard" : "settingsCard"));
        settle();
        for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            readerView()->setTheme(theme);
            const QImage shot = screenshot(QStringLiteral("reader-%1-dims-beside-bar-%2").arg(addNote ? "note" : "settings", theme));
            const QRect window = readerWindow()->geometry();
            const QPoint strip(bar().left() - window.left() - 20, shot.height() - 4);
            ASSERT_GT(strip.x(), 0) << "the bar spans the window";
            const QPoint text = rectOf(item("readingStatistics")).topLeft() + QPoint(-8, 0);
            EXPECT_EQ(shot.pixelColor(strip), shot.pixelColor(text)) << qPrintable(theme) << ": the strip is not dimmed as the rest";
            EXPECT_NE(shot.pixelColor(strip), background()) << qPrintable(theme);
        }
        addNote ? readerView()->setShowAddNote(false) : readerView()->setShowSettings(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item("addNoteCard") && !item("settingsCard"); }, 10000));
    }

    hud.updateTTSState(false, false, false);
    clock->advance(FloatingHUDController::fadeMs + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return screenRectOf(item("readerFooter")).bottom() == readerWindow()->geometry().bottom();
    }, 10000));
}

} // namespace
