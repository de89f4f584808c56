#include "panels/ErrorPillLayout.h"
#include "panels/FloatingHUDX11Fixture.h"
#include "platform/linux/XcbHotkeyRegistrar.h"

namespace {

TEST_F(FloatingHUDX11Test, ARecordingShowsThePillWithoutTakingTheFocus)
{
    startRecording();
    ASSERT_TRUE(waitForFrame(HUD::dictationSize)) << pillFrame().x() << "," << pillFrame().y();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), hudWindow()), nullptr), &std::free);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    const QByteArray hints = x.property(hudWindow(), XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS);
    ASSERT_GE(hints.size(), 8);
    const auto* words = reinterpret_cast<const quint32*>(hints.constData());
    EXPECT_TRUE(words[0] & 1) << "input hint set";
    EXPECT_EQ(words[1], 0u) << "input False";
    EXPECT_EQ(x.focusWindow(), focus);

    // Every other state, each at its size, the focus never moving.
    const struct {
        DictationService::State state;
        QSize size;
    } states[] = {
        {DictationService::State::recordingWarning("60s left"), HUD::warningSize},
        {{Kind::Transcribing, {}}, HUD::transcribingSize},
        {{Kind::TranscribingSlow, {}}, HUD::warningSize},
        {{Kind::CancelledWhileTranscribing, {}}, HUD::cancelledSize},
        {DictationService::State::error("Microphone access denied"), HUD::warningSize},
        {{Kind::Done, {}}, HUD::compactSize},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(int(s.state.kind));
        hud.handleDictationState(s.state);
        ASSERT_TRUE(waitForFrame(s.size));
        x.sync();
        EXPECT_EQ(x.focusWindow(), focus);
    }
}

TEST_F(FloatingHUDX11Test, ClicksOutsideThePillAndOnAnIgnoringPillReachTheApplicationBelow)
{
    startRecording();
    ASSERT_TRUE(waitForFrame(HUD::dictationSize));
    const QRect frame = pillFrame();
    // The corner lies outside the pill's rounded end.
    const QPoint corner = frame.topLeft() + QPoint(2, 2);
    click(corner);
    EXPECT_TRUE(fieldGotClickAt(corner));
    // The pill itself takes a click while recording.
    int pillPresses = 0;
    class Presses : public QObject {
    public:
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } presses;
    presses.count = &pillPresses;
    panel.quickWindow()->installEventFilter(&presses);
    // The recording pill sits at the bottom of its window; its waveform takes the click.
    const QPoint onPill(frame.center().x(), frame.bottom() - 15);
    click(onPill);
    EXPECT_TRUE(waitFor([&] { return pillPresses == 1; }));
    EXPECT_FALSE(field.clicks().contains(onPill));
    // Above the pill the window is see-through for clicks too.
    const QPoint abovePill(frame.center().x(), frame.top() + 10);
    click(abovePill);
    EXPECT_TRUE(fieldGotClickAt(abovePill));
    // Beside it, where the window keeps room for the wider pills, as well.
    const QPoint beside(frame.left() - 40, frame.bottom() - 15);
    ASSERT_TRUE(panel.windowFrame().contains(beside));
    click(beside);
    EXPECT_TRUE(fieldGotClickAt(beside));

    hud.handleDictationState({Kind::Done, {}});
    ASSERT_TRUE(waitForFrame(HUD::compactSize));
    const QPoint centre = pillFrame().center();
    click(centre);
    EXPECT_TRUE(fieldGotClickAt(centre));
    EXPECT_EQ(pillPresses, 1);
}

TEST_F(FloatingHUDX11Test, EscapeCancelsTheRecordingFromAnotherApplication)
{
    startRecording();
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Cancelled; }));
    EXPECT_EQ(cancelledRecordings, 1);
    EXPECT_TRUE(waitForFrame(HUD::cancelledSize));
    EXPECT_EQ(x.focusWindow(), focus);
}

TEST_F(FloatingHUDX11Test, EscapeInOurOwnWindowCancelsOnceAndOtherwiseReachesIt)
{
    QWindow own;
    own.setGeometry(100, 100, 200, 100);
    KeyCounter escapes(Qt::Key_Escape);
    own.installEventFilter(&escapes);
    own.show();
    own.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    startRecording();
    keys.hold({XK_Escape}, 200);
    EXPECT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Cancelled; }));
    // The server reports keys in order: once a later key's raw event is in, so is every
    // event of the Escape.
    bool shiftSeen = false;
    const auto token = parts.monitors.addGlobalMonitor([&](const KeyEvent& event) {
        shiftSeen = shiftSeen || event.type == KeyEvent::Type::FlagsChanged;
    });
    keys.hold({XK_Shift_L}, 100);
    EXPECT_TRUE(waitFor([&] { return shiftSeen; }));
    parts.monitors.removeMonitor(*token);
    EXPECT_EQ(cancelledRecordings, 1);
    EXPECT_EQ(escapes.count, 0);

    dictation->dismissUndo();
    ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Idle; }));
    keys.hold({XK_Escape}, 150);
    EXPECT_TRUE(waitFor([&] { return escapes.count == 1; }));
    EXPECT_EQ(cancelledRecordings, 1);
}

// Super+Z undoes a cancel from the application in front while the cancelled pill shows, and
// is that application's again once the pill has gone, however it went.
TEST_F(FloatingHUDX11Test, SuperZUndoesACancelOnlyWhileTheCancelledPillShows)
{
    XcbHotkeyRegistrar hotkeys;
    hud.installUndoKey(hotkeys);
    const auto cancelARecording = [&] {
        startRecording();
        keys.hold({XK_Escape}, 150);
        ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Cancelled; }));
        EXPECT_EQ(hud.undoKeyName(), "Super+Z");
    };
    // The key reached the field in front since `from` keys.
    const auto fieldGotSuperZ = [&](qsizetype from) {
        return waitFor([&] { return field.keys().mid(from).contains("Meta+Z"); });
    };

    ASSERT_NO_FATAL_FAILURE(cancelARecording());
    qsizetype from = field.keys().size();
    keys.hold({XK_Super_L, XK_z}, 150);
    ASSERT_TRUE(waitFor([&] { return undos == 1; }));
    EXPECT_NE(dictation->state().kind, Kind::Cancelled);
    EXPECT_EQ(hud.undoKeyName(), "");
    // The transcription it brought back runs: the key is the field's already.
    keys.hold({XK_Super_L, XK_z}, 150);
    EXPECT_TRUE(fieldGotSuperZ(from));
    EXPECT_EQ(field.keys().mid(from).count("Meta+Z"), 1) << field.keys().join(' ').toStdString();
    EXPECT_EQ(undos, 1);
    dictation->cancelTranscription();
    dictation->dismissUndo();
    ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Idle; }));

    // Closed, and run out: the key goes back with the pill.
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "run out");
        ASSERT_NO_FATAL_FAILURE(cancelARecording());
        if (closed)
            dictation->dismissUndo();
        else
            clock->advance(qint64(DictationService::undoDuration * 1000) + DictationService::undoTickMs);
        ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Idle; }));
        EXPECT_EQ(hud.undoKeyName(), "");
        from = field.keys().size();
        keys.hold({XK_Super_L, XK_z}, 150);
        EXPECT_TRUE(fieldGotSuperZ(from));
    }
    EXPECT_EQ(undos, 1);
}

// Without a compositor the window is cut to the pill; with one it is translucent. Either way the
// pill shows in its colour and everything around it shows the application below, never black.
TEST_F(FloatingHUDX11Test, ThePillKeepsItsShapeWithAndWithoutACompositor)
{
    ScopedCompositor compositor(x);
    ASSERT_FALSE(compositor.runs());
    const QRect frame = expectedFrame(HUD::dictationSize);
    QColor background;
    ASSERT_TRUE(waitFor([&] {
        const QImage below = grabScreen(frame);
        background = below.pixelColor(0, 0);
        return isOneColour(below);
    })) << "the application below never drew itself";
    // The pill's edge is smoothed and its shadow falls around it: leave that out of the comparison.
    const auto around = [](const QRegion& shape, int reach) {
        QRegion near = shape;
        for (int dx = -reach; dx <= reach; ++dx) {
            for (int dy = -reach; dy <= reach; ++dy)
                near += shape.translated(dx, dy);
        }
        return near;
    };

    startRecording();
    for (bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "compositor" : "no compositor");
        if (compositing)
            ASSERT_TRUE(compositor.start());
        hud.handleDictationState({Kind::Recording, {}});
        ASSERT_TRUE(waitForFrame(HUD::dictationSize));
        EXPECT_EQ(panel.isCompositing(), compositing);
        // Nothing but the pill and, with a compositor, its shadow differs from what lies below,
        // once the window shows its first frame.
        const auto strayIn = [&](const QImage& shot) {
            const QRegion nearPill = around(panel.shape(), compositing ? 10 : 0);
            int stray = 0;
            for (int py = 0; py < shot.height(); ++py) {
                for (int px = 0; px < shot.width(); ++px) {
                    if (!nearPill.contains(QPoint(px, py)) && !colorsClose(shot.pixelColor(px, py), background))
                        ++stray;
                }
            }
            return stray;
        };
        // The recording pill is the bottom 32 pixels of its window; between its waveform and its
        // stop button it shows its plain surface.
        const QPoint onPill(frame.width() / 2 + 28, frame.height() - 16);
        QImage shot;
        int strayPixels = -1;
        ASSERT_TRUE(waitFor([&] {
            shot = grabScreen(frame);
            strayPixels = strayIn(shot);
            return strayPixels == 0 && !colorsClose(shot.pixelColor(onPill), background);
        })) << "pill " << qPrintable(shot.pixelColor(onPill).name()) << ", stray pixels " << strayPixels;
        EXPECT_TRUE(panel.shape().boundingRect().height() <= 34) << "cut to the pill alone";
        keepScreenshot(shot, QString::fromLatin1(compositing ? "hud-compositor.png" : "hud-opaque.png"));
        ASSERT_TRUE(compositor.stop());
    }
}

// Two monitors side by side: the pill follows the active window's monitor, else the pointer's,
// and a monitor that goes away is not used again.
TEST_F(FloatingHUDX11Test, ThePillCentresOnTheActiveWindowsMonitor)
{
    const QRect whole = QGuiApplication::primaryScreen()->geometry();
    const int half = whole.width() / 2;
    const auto xrandr = [](const QStringList& arguments) { return QProcess::execute(QStringLiteral("xrandr"), arguments) == 0; };
    ASSERT_TRUE(xrandr({"--setmonitor", "kelvora-left", QStringLiteral("%1/254x%2/286+0+0").arg(half).arg(whole.height()), "screen"}));
    ASSERT_TRUE(xrandr({"--setmonitor", "kelvora-right", QStringLiteral("%1/254x%2/286+%1+0").arg(half).arg(whole.height()), "none"}));
    const auto removeMonitors = qScopeGuard([&] {
        xrandr({"--delmonitor", "kelvora-right"});
        xrandr({"--delmonitor", "kelvora-left"});
        waitFor([] { return QGuiApplication::screens().size() == 1; });
    });
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 2; }));
    const QRect left(0, 0, half, whole.height());
    const QRect right(half, 0, half, whole.height());

    // A window on the right monitor is active while the pointer rests on the left one.
    QWindow active;
    active.setFlag(Qt::WindowDoesNotAcceptFocus);
    active.setGeometry(right.center().x(), 100, 200, 100);
    active.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&active));
    const xcb_atom_t activeAtom = x.atom("_NET_ACTIVE_WINDOW");
    const auto setActive = [&](xcb_window_t window) {
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), activeAtom, XCB_ATOM_WINDOW, 32, 1, &window);
        x.sync();
    };
    const auto deleteActive = qScopeGuard([&] {
        xcb_delete_property(x.get(), x.root(), activeAtom);
        x.sync();
    });
    setActive(xcb_window_t(active.winId()));
    xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), 100, 500, 0);
    pointer.sync();
    const auto frameOn = [&](QRect monitor, QSize size) { return FloatingPanelWindow::bottomCentre(size, monitor); };

    startRecording();
    EXPECT_TRUE(waitFor([&] { return pillFrame() == frameOn(right, HUD::dictationSize); }))
        << pillFrame().x() << "," << pillFrame().y();

    // Without an active window the pointer decides.
    xcb_delete_property(x.get(), x.root(), activeAtom);
    x.sync();
    xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(right.x() + 100), 500, 0);
    pointer.sync();
    hud.handleDictationState({Kind::Transcribing, {}});
    EXPECT_TRUE(waitFor([&] { return pillFrame() == frameOn(right, HUD::transcribingSize); }))
        << pillFrame().x() << "," << pillFrame().y();

    // The right monitor goes while the pill shows: the next layout uses the one left.
    ASSERT_TRUE(xrandr({"--delmonitor", "kelvora-right"}));
    ASSERT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 1; }));
    hud.handleDictationState({Kind::TranscribingSlow, {}});
    EXPECT_TRUE(waitFor([&] { return pillFrame() == frameOn(left, HUD::warningSize); }))
        << pillFrame().x() << "," << pillFrame().y();
}

// Read-aloud of the local backend's speech: the player pill, G over it toggling the speed boost
// while our own window has the focus, and the error of speech that fails, which goes 2 s later.
TEST_F(FloatingHUDX11Test, ReadAloudShowsThePlayerAndItsErrors)
{
    signIn();
    const ReadAloudOutput output = readAloudOutput();
    QWindow own;
    own.setGeometry(100, 100, 200, 100);
    own.show();
    own.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));

    // Long enough to be still speaking after both presses of G on a busy machine: G does nothing
    // once the speech has ended.
    const auto speech = finish(api->generateInstantTTS(
        QStringLiteral("One small pill floats at the bottom of the screen while it reads. ").repeated(4).trimmed(),
        std::nullopt, std::nullopt));
    ASSERT_TRUE(speech.succeeded());
    readAloud.playAudio(*speech.value);
    ASSERT_TRUE(waitFor([&] { return hud.state().kind == HUD::HUDState::Kind::Playing; }));
    ASSERT_TRUE(waitForFrame(HUD::ttsPlayerSize));

    const QPoint pill = pillFrame().center();
    xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(pill.x()), qint16(pill.y()), 0);
    pointer.sync();
    ASSERT_TRUE(waitFor([&] { return hud.isHovering(); }));
    KeyCounter gPresses(Qt::Key_G);
    own.installEventFilter(&gPresses);
    keys.hold({XK_g}, 150);
    EXPECT_TRUE(waitFor([&] { return readAloud.isSpeedBoosted(); }));
    keys.hold({XK_g}, 150);
    EXPECT_TRUE(waitFor([&] { return !readAloud.isSpeedBoosted(); }));
    EXPECT_EQ(gPresses.count, 0);
    readAloud.stop();

    // The output reports that the speech failed, as a broken sound server would.
    readAloud.playAudio(*speech.value);
    readAloud.outputItemFailed(*speech.value, QStringLiteral("Playback failed"));
    ASSERT_TRUE(waitFor([&] { return hud.state().kind == HUD::HUDState::Kind::Error; }));
    // No message came with it: the pill is its title row alone.
    EXPECT_TRUE(waitForFrame({HUD::warningSize.width(), ErrorPillLayout::size({}, false).height()}));
    clock->advance(HUD::readAloudErrorHideMs - 1);
    EXPECT_TRUE(panel.isVisible());
    clock->advance(1 + HUD::fadeMs);
    EXPECT_EQ(hud.state().kind, HUD::HUDState::Kind::Hidden);
    EXPECT_TRUE(waitFor([&] { return !isViewable(); }));
}

} // namespace
