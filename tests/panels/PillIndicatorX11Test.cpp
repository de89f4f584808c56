#include <QDir>

#include "models/AppSettings.h"
#include "panels/ErrorPillLayout.h"
#include "panels/FloatingHUDX11Fixture.h"
#include "theme/Theme.h"

namespace {

using HUDKind = HUD::HUDState::Kind;

class PillIndicatorX11Test : public FloatingHUDX11Test {
protected:
    QQuickItem* in(QQuickItem* parent, const char* name) const
    {
        return parent ? parent->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    bool visibleIn(QQuickItem* parent, const char* name) const
    {
        QQuickItem* found = in(parent, name);
        return found && found->isVisible();
    }
    // Lets the window draw what it was given.
    void waitForFrames(int count = 2)
    {
        int frames = 0;
        const auto connection = QObject::connect(panel.quickWindow(), &QQuickWindow::frameSwapped, [&] { ++frames; });
        panel.quickWindow()->update();
        waitFor([&] { return frames >= count; });
        QObject::disconnect(connection);
    }
    // Back to nothing active, the window hidden.
    void reset()
    {
        hud.updateTTSState(false, false, false);
        hud.handleDictationState({Kind::Idle, {}});
        clock->advance(HUD::fadeMs);
    }
    // The screen under the HUD's window (and `also`), saved as `name` where the session keeps
    // screenshots.
    void screenshot(const QString& name, const QRect& also = {})
    {
        // Once the pill's fade-in has ended.
        waitFor([&] { return pillFadedIn(); });
        waitForFrames();
        const QRect frame =
            pillFrame().united(also).adjusted(-16, -16, 16, 16).intersected(QGuiApplication::primaryScreen()->geometry());
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
        keepScreenshot(shot, name);
    }
    // True when no text inside `root` is cut.
    QStringList cutTexts(QQuickItem* root) const
    {
        QStringList cut;
        for (QQuickItem* child : root->findChildren<QQuickItem*>()) {
            if (child->inherits("QQuickText") && child->isVisible() && child->property("truncated").toBool())
                cut.append(child->property("text").toString());
        }
        return cut;
    }
    // The frame of `target` inside the window.
    QRectF inWindow(QQuickItem* target) const
    {
        return target->mapRectToItem(panel.content(), QRectF(0, 0, target->width(), target->height()));
    }
};

// Each state's pill: its size, texts, and which buttons it offers.
TEST_F(PillIndicatorX11Test, EveryStateDrawsItsOwnPill)
{
    const QString timedOut = QStringLiteral("Request timed out. Check your connection and try again.");
    const struct Row {
        const char* name;
        std::function<void()> enter;
        const char* pill;
        QSize size;
        std::vector<const char*> buttons;
        std::vector<const char*> absent;
        std::vector<std::pair<const char*, const char*>> texts;
    } rows[] = {
        {"generating", [&] { hud.showGenerating("Processing PDF..."); }, "generatingPill", {210, 40}, {"closeButton"}, {},
         {{"generatingMessage", "Processing PDF..."}}},
        {"warning", [&] { hud.handleDictationState(DictationService::State::recordingWarning("59s left")); }, "warningPill",
         {240, 56}, {"cancelButton", "stopButton"}, {}, {{"warningMessage", "59s left"}}},
        {"slow", [&] { hud.handleDictationState({Kind::TranscribingSlow, {}}); }, "slowTranscriptionPill", {280, 56},
         {"cancelButton"}, {}, {{"slowNote", "Your dictation is saved. You can retry in the app."}}},
        {"permission error", [&] { hud.handleDictationState(DictationService::State::error("Microphone access denied")); },
         "errorPill", {280, 56}, {"closeButton", "openSettingsButton"}, {},
         {{"errorTitle", "Permission needed"}, {"warningMessage", "Microphone access denied"}}},
        {"other error", [&] { hud.handleDictationState(DictationService::State::error("Upload failed")); }, "errorPill",
         {240, 56}, {"closeButton"}, {"openSettingsButton"},
         {{"errorTitle", "Something went wrong"}, {"warningMessage", "Upload failed"}}},
        {"error on two lines", [&] { hud.showActionError(timedOut); }, "errorPill",
         {240, ErrorPillLayout::size(timedOut, false).height()}, {"closeButton"}, {"openSettingsButton"},
         {{"warningMessage", "Request timed out. Check your connection and try again."}}},
        {"error without message", [&] { hud.showActionError({}); }, "errorPill", {240, 38}, {"closeButton", "errorTitle"},
         {"openSettingsButton", "warningMessage"}, {{"errorTitle", "Something went wrong"}}},
        {"cancelled", [&] { hud.handleDictationState({Kind::CancelledWhileTranscribing, {}}); }, "cancelledPill",
         {220, 40}, {"undoButton", "closeButton", "undoBar"}, {}, {}},
        {"done", [&] { hud.handleDictationState({Kind::Done, {}}); }, "donePill", {48, 28}, {"doneDot"}, {}, {}},
        {"transcribing", [&] { hud.handleDictationState({Kind::TranscribingHandsFree, {}}); }, "transcribingPill",
         {32, 32}, {}, {"closeButton"}, {}},
        {"recording", [&] { hud.handleDictationState({Kind::Recording, {}}); }, "recordingPill", {128, 32},
         {"cancelButton", "completeButton"}, {"silenceWarning"}, {}},
        {"player", [&] { hud.updateTTSState(false, true, false); }, "playerPill", {140, 32},
         {"playPauseButton", "closeButton"}, {}, {{"speedLabel", "1x"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        row.enter();
        QQuickItem* pill = waitForItem(row.pill);
        ASSERT_TRUE(pill);
        EXPECT_EQ(QSizeF(pill->width(), pill->height()), QSizeF(row.size));
        EXPECT_TRUE(QRectF(QPointF(), QSizeF(panel.size())).contains(inWindow(pill)))
            << "inside its window " << panel.size().width() << "x" << panel.size().height() << " "
            << inWindow(pill).x() << "," << inWindow(pill).y() << " " << inWindow(pill).width() << "x" << inWindow(pill).height();
        for (const char* button : row.buttons)
            EXPECT_TRUE(visibleIn(pill, button)) << button;
        for (const char* button : row.absent)
            EXPECT_FALSE(visibleIn(panel.content(), button)) << button;
        for (const auto& [name, text] : row.texts) {
            ASSERT_TRUE(in(pill, name)) << name;
            EXPECT_EQ(in(pill, name)->property("text").toString(), QString::fromUtf8(text)) << name;
        }
        EXPECT_EQ(cutTexts(pill), QStringList());
        screenshot(QStringLiteral("hud-%1.png").arg(QString::fromLatin1(row.name).replace(' ', '-')));
    }
}

// Read-aloud speaking during a dictation: one pill with both sets of controls; only the two
// recording modes leave "Done".
TEST_F(PillIndicatorX11Test, TheCombinedPillServesBothActivities)
{
    const struct {
        Kind dictation;
        const char* label;
    } rows[] = {{Kind::Recording, "Done"}, {Kind::RecordingHandsFree, "Done"}, {Kind::RecordingCommand, "Send"},
                {Kind::TranscribingCommand, "Done"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        reset();
        hud.handleDictationState({row.dictation, {}});
        hud.updateTTSState(false, true, false);
        ASSERT_EQ(hud.state().kind == HUDKind::Playing, false) << "the dictation keeps the state";
        QQuickItem* pill = waitForItem("combinedPill");
        ASSERT_TRUE(pill);
        EXPECT_EQ(pill->height(), 32);
        EXPECT_LE(pill->width(), HUD::combinedSize.width());
        EXPECT_EQ(inWindow(pill).bottom(), panel.size().height());
        for (const char* button : {"playPauseButton", "closeButton", "cancelButton", "completeButton"})
            EXPECT_TRUE(visibleIn(pill, button)) << button;
        EXPECT_EQ(in(pill, "completeButton")->property("label").toString(), row.label);
        EXPECT_EQ(cutTexts(pill), QStringList());
        screenshot(QStringLiteral("hud-combined-%1.png").arg(int(row.dictation)));
    }
}

// Clicks as a user makes them reach the real dictation service: Cancel, then Undo, which
// sends the kept recording to the backend; Done; and the close of the cancelled pill.
TEST_F(PillIndicatorX11Test, ClicksReachTheDictation)
{
    signIn();
    startRecording();
    QQuickItem* cancel = in(waitForItem("recordingPill"), "cancelButton");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(waitForFrame(HUD::dictationSize));
    click(onScreen(cancel));
    ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Cancelled; }));
    EXPECT_EQ(x.focusWindow(), focus);

    QQuickItem* undo = in(waitForItem("cancelledPill"), "undoButton");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(waitForFrame(HUD::cancelledSize));
    const int uploads = backend.journal(QStringLiteral("/api/dictation")).size();
    click(onScreen(undo));
    ASSERT_TRUE(waitFor([&] { return dictation->state().isTranscribing() || dictation->state().kind == Kind::Done; }));
    EXPECT_TRUE(waitFor([&] { return backend.journal(QStringLiteral("/api/dictation")).size() == uploads + 1; }));
    ASSERT_TRUE(waitFor([&] {
        clock->advance(100);
        return dictation->state().kind == Kind::Idle;
    }));

    // Done stops the recording and transcribes it.
    startRecording();
    QQuickItem* done = in(waitForItem("recordingPill"), "completeButton");
    ASSERT_TRUE(done);
    ASSERT_TRUE(waitForFrame(HUD::dictationSize));
    click(onScreen(done));
    EXPECT_TRUE(waitFor([&] { return backend.journal(QStringLiteral("/api/dictation")).size() == uploads + 2; }));
    ASSERT_TRUE(waitFor([&] {
        clock->advance(100);
        return dictation->state().kind == Kind::Idle;
    }));

    // The close of the cancelled pill discards the recording.
    startRecording();
    dictation->cancelRecording();
    QQuickItem* close = in(waitForItem("cancelledPill"), "closeButton");
    ASSERT_TRUE(close);
    ASSERT_TRUE(waitForFrame(HUD::cancelledSize));
    click(onScreen(close));
    EXPECT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Idle; }));
    EXPECT_EQ(backend.journal(QStringLiteral("/api/dictation")).size(), uploads + 2);
}

// Near the time limit the warning pill's stop button ends the recording and sends it.
TEST_F(PillIndicatorX11Test, TheWarningPillsStopButtonSendsTheRecording)
{
    signIn();
    startRecording();
    clock->advance(300 * 1000);
    ASSERT_EQ(dictation->state().kind, Kind::RecordingWarning);
    QQuickItem* stop = in(waitForItem("warningPill"), "stopButton");
    ASSERT_TRUE(stop);
    ASSERT_TRUE(waitForFrame(HUD::warningSize));
    EXPECT_EQ(in(item("warningPill"), "warningMessage")->property("text").toString(), hud.warningMessage());
    const int uploads = backend.journal(QStringLiteral("/api/dictation")).size();
    click(onScreen(stop));
    EXPECT_TRUE(waitFor([&] { return backend.journal(QStringLiteral("/api/dictation")).size() == uploads + 1; }));
    EXPECT_FALSE(dictation->state().isRecording());
}

// The player's play/pause and close reach the real read-aloud service.
TEST_F(PillIndicatorX11Test, ClicksReachReadAloud)
{
    signIn();
    const ReadAloudOutput output = readAloudOutput();
    const auto speech = finish(api->generateInstantTTS(
        QStringLiteral("A long enough sentence for a pause and a resume while the pill is on screen."), std::nullopt,
        std::nullopt));
    ASSERT_TRUE(speech.succeeded());
    readAloud.playAudio(*speech.value);
    QQuickItem* pill = waitForItem("playerPill");
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitForFrame(HUD::ttsPlayerSize));
    QQuickItem* playPause = in(pill, "playPauseButton");
    QQuickItem* icon = in(pill, "playPauseIcon");
    ASSERT_TRUE(playPause && icon);
    EXPECT_EQ(icon->property("symbol").toString(), "pause.fill");
    click(onScreen(playPause));
    ASSERT_TRUE(waitFor([&] { return readAloud.isPaused(); }));
    EXPECT_TRUE(waitFor([&] { return icon->property("symbol").toString() == "play.fill"; }));
    EXPECT_EQ(in(pill, "speakerIcon")->property("symbol").toString(), "speaker.fill");
    click(onScreen(playPause));
    ASSERT_TRUE(waitFor([&] { return !readAloud.isPaused(); }));
    click(onScreen(in(pill, "closeButton")));
    EXPECT_TRUE(waitFor([&] { return !readAloud.isSpeaking() && !hud.isTTSActive(); }));
}

// An error's close hides the HUD; "Open Settings" of a microphone message opens the desktop's
// sound settings and hides it too.
TEST_F(PillIndicatorX11Test, ErrorButtonsHideTheHUD)
{
    hud.showActionError(QStringLiteral("Microphone permission denied"));
    QQuickItem* settings = in(waitForItem("errorPill"), "openSettingsButton");
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitForFrame(HUD::warningSize));
    click(onScreen(settings));
    EXPECT_TRUE(waitFor([&] {
        clock->advance(HUD::fadeMs);
        return hud.state().kind == HUDKind::Hidden;
    }));
    EXPECT_EQ(desktopSettings.soundSettingsOpened, 1);

    hud.showActionError(QStringLiteral("Could not save"));
    QQuickItem* close = in(waitForItem("errorPill"), "closeButton");
    ASSERT_TRUE(close);
    ASSERT_TRUE(waitForFrame(HUD::warningSize));
    click(onScreen(close));
    EXPECT_TRUE(waitFor([&] {
        clock->advance(HUD::fadeMs);
        return hud.state().kind == HUDKind::Hidden;
    }));
    EXPECT_FALSE(isViewable());
}

// Texts from outside are text: markup that would fetch an image is drawn as it is, and nothing
// is requested; a very long message is cut at its tail in a pill of its size: after one line in
// the progress pill, after three in the error pill, whose window grows to hold them.
TEST_F(PillIndicatorX11Test, OutsideMessagesArePlainTextOnOneLine)
{
    const QString markup = QStringLiteral("<img src=%1x>").arg(backend.baseUrl().toString(QUrl::StripTrailingSlash) + "/");
    hud.showGenerating(markup);
    QQuickItem* generating = in(waitForItem("generatingPill"), "generatingMessage");
    ASSERT_TRUE(generating);
    waitForFrames();
    EXPECT_EQ(generating->property("text").toString(), markup);
    EXPECT_EQ(generating->property("lineCount").toInt(), 1);

    hud.showActionError(markup);
    QQuickItem* error = in(waitForItem("errorPill"), "warningMessage");
    ASSERT_TRUE(error);
    waitForFrames();
    EXPECT_EQ(error->property("text").toString(), markup);

    const QString longMessage = QString(10 * 1024, QLatin1Char('w'));
    hud.showActionError(longMessage);
    waitForFrames();
    QQuickItem* pill = waitForItem("errorPill");
    EXPECT_EQ(pill->width(), 240);
    EXPECT_EQ(in(pill, "warningMessage")->property("lineCount").toInt(), ErrorPillLayout::maximumMessageLines);
    EXPECT_EQ(pill->height(), panel.size().height());
    EXPECT_TRUE(in(pill, "warningMessage")->property("truncated").toBool());
    EXPECT_LE(in(pill, "warningMessage")->width(), pill->width());

    // A damaged speed setting: one short label in the player's room.
    local.settings.setSpeedBoostMultiplier(1e300);
    readAloud.toggleSpeedBoost();
    hud.updateTTSState(false, true, false);
    QQuickItem* speed = in(waitForItem("playerPill"), "speedLabel");
    ASSERT_TRUE(speed);
    waitForFrames();
    EXPECT_EQ(speed->property("lineCount").toInt(), 1);
    EXPECT_LE(speed->width(), 44);
    EXPECT_EQ(waitForItem("playerPill")->width(), 140);

    EXPECT_EQ(backend.journal(QStringLiteral("/x")).size(), 0);
}

// The Parts' own texts show whole: the silence bubble over the recording pill and the
// generating pill's longest message, in both appearances.
TEST_F(PillIndicatorX11Test, TheSilenceBubbleAndTheLongestProgressShowWhole)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        const QString appearance = mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(appearance.toStdString());
        AppSettings::shared().setThemeMode(mode);
        reset();
        hud.handleDictationState({Kind::Recording, {}});
        ASSERT_TRUE(waitForFrame(HUD::dictationSize));
        clock->advance(4000); // no level: the bubble comes on the fourth check
        QQuickItem* bubble = waitForItem("silenceWarning");
        ASSERT_TRUE(bubble);
        ASSERT_TRUE(waitFor([&] { return silenceNoteShown() == 1.0; }));
        EXPECT_TRUE(QRectF(QPointF(), QSizeF(panel.size())).contains(inWindow(bubble)));
        EXPECT_FALSE(inWindow(bubble).intersects(inWindow(item("recordingPill"))));
        EXPECT_EQ(cutTexts(bubble), QStringList());
        EXPECT_LE(in(bubble, "silenceHint")->property("lineCount").toInt(), 2);
        screenshot(QStringLiteral("hud-recording-silence-%1.png").arg(appearance));

        hud.showGenerating(QStringLiteral("Transcribing video..."));
        QQuickItem* generating = waitForItem("generatingPill");
        ASSERT_TRUE(generating);
        EXPECT_EQ(cutTexts(generating), QStringList());
        screenshot(QStringLiteral("hud-generating-%1.png").arg(appearance));
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// The panel's edges in both appearances: the pill keeps its rounded corners, without a
// compositor cut by the window's shape with every pixel of its stepped rim the drawn edge (no
// black, no blend with it), with one smoothed and shadowed without a halo; the undo bar stays
// inside its corners. Text is grey, never fringed in colour.
TEST_F(PillIndicatorX11Test, EdgesAreCleanWithoutACompositorAndShadowedWithOne)
{
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    // What lies below, as the application draws it itself, before any compositor ran.
    QImage reference;
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        for (bool compositing : {false, true}) {
            const QString name = QStringLiteral("%1-%2").arg(mode == ThemeMode::Dark ? "dark" : "light",
                                                             compositing ? "compositor" : "opaque");
            SCOPED_TRACE(name.toStdString());
            AppSettings::shared().setThemeMode(mode);
            reset();
            ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
            const QRect frame = expectedFrame(HUD::cancelledSize);
            const QRect area = frame.adjusted(-16, -16, 16, 16).intersected(QGuiApplication::primaryScreen()->geometry());
            // A compositor that just stopped leaves the spot for the application to paint again.
            if (reference.isNull())
                reference = grabScreen(area);
            const QImage before = reference;
            ASSERT_TRUE(waitFor([&] { return grabScreen(area) == before; })) << "the application below never drew again";
            if (compositing)
                ASSERT_TRUE(compositor.start());
            hud.handleDictationState({Kind::Cancelled, {}});
            hud.setUndoCountdown(5.0);
            ASSERT_TRUE(waitForFrame(HUD::cancelledSize));
            ASSERT_EQ(panel.isCompositing(), compositing);
            QQuickItem* pill = waitForItem("cancelledPill");
            ASSERT_TRUE(pill);
            waitFor([&] { return pillFadedIn(); });
            waitForFrames();

            // The whole panel with 16 pixels around it, once the screen shows it whole.
            QImage shot;
            EXPECT_TRUE(panelEdgesShown([&](const std::function<bool()>& done) { return waitFor(done); },
                                        [&] { return windowShape(x, panel); }, area, before, frame, 12, compositing, shot));
            keepScreenshot(shot, "hud-edges-" + name + ".png");
            const auto at = [&](QPoint screen) { return shot.pixelColor(screen - area.topLeft()); };
            const QColor surface = at(frame.topLeft() + QPoint(110, 28));
            EXPECT_EQ(surface.lightness() > 128, mode == ThemeMode::Light) << qPrintable(surface.name());

            EXPECT_EQ(pillFrame(), frame);
            if (!compositing) {
                EXPECT_EQ(serverFrame(), panel.windowFrame()) << "no room for a shadow";
            } else {
                // Darker just below the pill than far from it.
                EXPECT_GT(shadowBelow(shot, before, area, frame), 6);
                const auto was = [&](QPoint screen) { return before.pixelColor(screen - area.topLeft()); };
                const QPoint far(frame.center().x(), frame.top() - 15);
                EXPECT_TRUE(colorsClose(at(far), was(far), 6));
            }

            // The undo bar stays inside the pill's shape, the rounded one included.
            QQuickItem* bar = in(pill, "undoBar");
            ASSERT_TRUE(bar);
            const QRect barRect = inWindow(bar).toAlignedRect();
            const QRect pillRect = inWindow(pill).toAlignedRect();
            EXPECT_EQ(barRect.width(), qRound(inWindow(in(pill, "undoArea")).width()));
            EXPECT_TRUE(QRegion(barRect).subtracted(FloatingPanelWindow::roundedRegion(pillRect, 12)).isEmpty());

            // Grey text: the label "Cancelled" on the left of the pill, no more coloured than
            // the glass it is drawn on.
            const auto spreadOf = [](QColor c) {
                return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            };
            int fringed = 0;
            for (int py = 12; py < 28; ++py) {
                for (int px = 12; px < 70; ++px) {
                    const QColor c = at(frame.topLeft() + QPoint(px, py));
                    if (spreadOf(c) > spreadOf(surface) + 12)
                        ++fringed;
                }
            }
            EXPECT_EQ(fringed, 0) << "coloured pixels in the text";
            ASSERT_TRUE(compositor.stop());
        }
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// A compositor that starts or stops while the pill shows: the panel follows at once, room for
// its shadow and all, without waiting to be shown again.
TEST_F(PillIndicatorX11Test, APillShownFollowsACompositorThatStartsAndStops)
{
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    hud.handleDictationState({Kind::Cancelled, {}});
    ASSERT_TRUE(waitForFrame(HUD::cancelledSize));
    const QRect frame = expectedFrame(HUD::cancelledSize);
    ASSERT_FALSE(panel.isCompositing());

    ASSERT_TRUE(compositor.start());
    ASSERT_TRUE(waitFor([&] { return panel.isCompositing() && serverFrame() != panel.windowFrame(); }));
    EXPECT_EQ(pillFrame(), frame);

    ASSERT_TRUE(compositor.stop());
    ASSERT_TRUE(waitFor([&] { return !panel.isCompositing() && serverFrame() == panel.windowFrame(); }));
}

// The speed tip shows above the pill, clear of the label the pointer rests on and of the close
// button; G pressed with the pointer on the label toggles the speed each time.
TEST_F(PillIndicatorX11Test, TheSpeedTipCoversNoControlAndGWorksOverTheLabel)
{
    signIn();
    const ReadAloudOutput output = readAloudOutput();
    QWindow own;
    own.setGeometry(100, 100, 200, 100);
    own.show();
    own.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    const auto speech = finish(api->generateInstantTTS(
        QStringLiteral("The speed of this reading changes with a key while the pointer rests on the pill."),
        std::nullopt, std::nullopt));
    ASSERT_TRUE(speech.succeeded());
    readAloud.playAudio(*speech.value);
    QQuickItem* pill = waitForItem("playerPill");
    ASSERT_TRUE(pill);
    ASSERT_TRUE(waitForFrame(HUD::ttsPlayerSize));
    // Paused, it still counts as speaking, and does not run out while the test works.
    readAloud.togglePause();
    ASSERT_TRUE(waitFor([&] { return readAloud.isPaused(); }));

    QQuickItem* label = in(pill, "speedLabel");
    QQuickItem* closeButton = in(pill, "closeButton");
    ASSERT_TRUE(label && closeButton);
    const auto onScreenRect = [](QQuickItem* target) {
        return QRectF(target->mapToGlobal(QPointF(0, 0)), QSizeF(target->width(), target->height())).toAlignedRect();
    };
    const QPoint onLabel = onScreen(label);
    xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(onLabel.x()),
                        qint16(onLabel.y()), 0);
    pointer.sync();
    ASSERT_TRUE(waitFor([&] { return panel.toolTip() != nullptr; })) << "the tip shows";
    FloatingPanelWindow* tip = panel.toolTip();
    ASSERT_TRUE(waitFor([&] { return tip->quickWindow()->isExposed(); }));
    const QRect tipFrame = tip->frame();
    EXPECT_FALSE(tipFrame.intersects(onScreenRect(label)));
    EXPECT_FALSE(tipFrame.intersects(onScreenRect(closeButton)));
    EXPECT_FALSE(tipFrame.intersects(pillFrame()));
    EXPECT_LE(tipFrame.bottom(), pillFrame().top() - FloatingPanelWindow::toolTipGap);
    EXPECT_EQ(tip->content()->property("text").toString(), "Press 'g' to toggle speed");
    screenshot(QStringLiteral("hud-speed-tip.png"), tipFrame);

    KeyCounter gPresses(Qt::Key_G);
    own.installEventFilter(&gPresses);
    for (int press = 0; press < 4; ++press) {
        SCOPED_TRACE(press);
        const bool boosted = readAloud.isSpeedBoosted();
        keys.hold({XK_g}, 150);
        EXPECT_TRUE(waitFor([&] { return readAloud.isSpeedBoosted() != boosted; }));
        EXPECT_TRUE(hud.isHovering());
    }
    EXPECT_EQ(gPresses.count, 0);
    readAloud.stop();
    EXPECT_TRUE(waitFor([&] { return panel.toolTip() == nullptr; })) << "the tip goes with the player";
}

} // namespace
