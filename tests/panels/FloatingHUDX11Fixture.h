#pragma once

#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include "app/QmlModule.h"
#include "app/ReadAloudEffects.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "support/FakeDesktopSettings.h"
#include "platform/XTestInjector.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/PulseOutputMute.h"
#include "services/AudioRecorderService.h"
#include "services/DictationService.h"
#include "services/InstantTTSService.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeUrlOpener.h"
#include "support/KeyboardBundle.h"
#include "support/PanelEdges.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualWait.h"


using HUD = FloatingHUDController;
using Kind = DictationService::State::Kind;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Counts the presses of one key that reach a window of ours.
class KeyCounter : public QObject {
public:
    explicit KeyCounter(Qt::Key key) : m_key(key) {}
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key &&
            !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++count;
        return false;
    }

private:
    Qt::Key m_key;
};

// The HUD on the test session's desktop, in front of another application that holds the
// keyboard focus and covers the screen: a real recording from the sine-wave microphone drives
// it, and the keys and clicks come through XTest as a user's would.
class FloatingHUDX11Test : public DictationStoreFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        DictationStoreFixture::SetUp();
        createStore();
        dictation = std::make_unique<DictationService>(recorder, permission, local.settings, *api, *store,
                                                       accessibility, sounds, mute, opener, pasteboard);
        pill = std::make_unique<PillIndicatorView>(PillIndicatorView::Collaborators{
            hud, readAloud, recorder, local.settings, dictation.get(), desktopSettings, *clock});
        ASSERT_TRUE(panel.setContent(QString::fromLatin1(HUD::viewFile), {{"pill", QVariant::fromValue(pill.get())}}));
        hud.observe(*dictation, readAloud);
        hud.installKeyMonitors(parts.monitors,
                               {[this] { return dictation->state(); },
                                [this] {
                                    ++cancelledRecordings;
                                    dictation->cancelRecording();
                                },
                                [this] { dictation->cancelTranscription(); }, [this] { return readAloud.isSpeaking(); },
                                [this] { readAloud.toggleSpeedBoost(); },
                                [] { return QGuiApplication::focusWindow() != nullptr; },
                                [this] {
                                    ++undos;
                                    dictation->undoCancel();
                                }});
        ASSERT_TRUE(field.isReady());
        focus = x.focusWindow();
        ASSERT_TRUE(focus);
    }
    void TearDown() override
    {
        // The view reads the controller: it goes first.
        delete panel.content();
        if (dictation && dictation->state().isRecording())
            dictation->cancelRecording();
    }

    bool waitFor(const std::function<bool()>& done, int ms = 10000) { return waitAdvancing(*clock, 0, done, ms); }
    xcb_window_t hudWindow() const { return xcb_window_t(panel.quickWindow()->winId()); }
    // The HUD's frame as the X server has it.
    QRect serverFrame() const
    {
        xcb_connection_t* c = x.get();
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, hudWindow()), nullptr), &std::free);
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, hudWindow(), x.root(), 0, 0), nullptr), &std::free);
        if (!geometry || !origin)
            return {};
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }
    // The frame the pills are laid out in: where the view sits in the window the server shows.
    QRect pillFrame() const
    {
        const QQuickItem* view = panel.content();
        return view ? QRect(serverFrame().topLeft() + view->position().toPoint(), view->size().toSize()) : QRect();
    }
    // The pill's frame and, while a compositor runs, the room around it for the pill's shadow.
    QRect pillFrameWithShadow() const
    {
        const int margin = panel.margin();
        return pillFrame().adjusted(-margin, -margin, margin, margin);
    }
    bool isViewable() const
    {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), hudWindow()), nullptr), &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    QRect expectedFrame(QSize size) const
    {
        return FloatingPanelWindow::bottomCentre(size, QGuiApplication::primaryScreen()->availableGeometry());
    }
    bool waitForFrame(QSize size)
    {
        return waitFor([&] { return isViewable() && pillFrame() == expectedFrame(size); });
    }
    // A left click as a user makes it: move there, rest a moment (the control lights up), press,
    // hold a moment, release.
    void click(QPoint at)
    {
        xcb_connection_t* c = pointer.get();
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(at.x()), qint16(at.y()), 0);
        pointer.sync();
        QTest::qWait(150);
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        pointer.sync();
        QTest::qWait(120);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        pointer.sync();
    }
    bool fieldGotClickAt(QPoint at)
    {
        return waitFor([&] { return field.clicks().contains(at); });
    }
    // An item of the pill view by its objectName, or nothing.
    QQuickItem* item(const char* name) const
    {
        return panel.content() ? panel.content()->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    // Waits until an item of that name is drawn (its pill loaded and laid out).
    QQuickItem* waitForItem(const char* name)
    {
        QQuickItem* found = nullptr;
        waitFor([&] {
            found = item(name);
            return found && found->isVisible() && found->width() > 0;
        });
        return found;
    }
    // The bottom of the screen, where the HUD shows, with room around its largest pill.
    static QRect hudArea()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        return QRect(screen.center().x() - 300, screen.bottom() - 239, 600, 240);
    }
    // The pill of the current state has ended its fade-in.
    bool pillFadedIn() const { return panel.content() && panel.content()->property("pillFade").toDouble() == 1.0; }
    // The silence note's rise and fade, 0 when it is gone.
    double silenceNoteShown() const
    {
        QQuickItem* note = item("silenceWarning");
        return note ? note->property("appearance").toDouble() : 0.0;
    }
    // A short dictation as the HUD shows it, each change once its animations have ended: the
    // recording pill comes, the silence note rises over it and goes when sound comes, the
    // transcribing circle takes its place, then the done pill, which hides.
    void showADictation()
    {
        hud.handleDictationState({Kind::Recording, {}});
        ASSERT_TRUE(waitFor([&] { return isViewable() && pillFadedIn(); }));
        clock->advance(4000);
        ASSERT_TRUE(waitFor([&] { return silenceNoteShown() == 1.0; }));
        pill->showAudioLevel(0.5f);
        ASSERT_TRUE(waitFor([&] { return silenceNoteShown() == 0.0; }));
        hud.handleDictationState({Kind::Transcribing, {}});
        ASSERT_TRUE(waitFor([&] { return pillFadedIn(); }));
        hud.handleDictationState({Kind::Done, {}});
        ASSERT_TRUE(waitFor([&] { return pillFadedIn(); }));
        clock->advance(HUD::dictationDoneHideMs);
        ASSERT_TRUE(waitFor([&] { return !panel.isCompositing() || panel.content()->opacity() == 0.0; }));
        clock->advance(HUD::fadeMs);
        ASSERT_TRUE(waitFor([&] { return !isViewable(); }));
    }
    // Where on the screen the centre of `target` is.
    QPoint onScreen(QQuickItem* target) const
    {
        return target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // Read-aloud that plays the local backend's speech on the sound server.
    struct ReadAloudOutput {
        std::unique_ptr<SinkSpeechOutput> reads = std::make_unique<SinkSpeechOutput>(QAudioDevice());
        std::unique_ptr<SinkSpeechOutput> previews = std::make_unique<SinkSpeechOutput>(QAudioDevice());
        std::unique_ptr<ReadAloudEffects> effects;
    };
    ReadAloudOutput readAloudOutput()
    {
        ReadAloudOutput output;
        output.effects = std::make_unique<ReadAloudEffects>(
            readAloud, *output.reads, *output.previews,
            [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                return api->generateInstantTTS(text, voiceId, settings);
            });
        return output;
    }
    void startRecording()
    {
        dictation->toggleRecording();
        ASSERT_TRUE(waitFor([&] { return dictation->state().kind == Kind::Recording; }));
    }

    // The recordings, and the folders they are kept in, are this test's own.
    QTemporaryDir data;
    ScopedEnvironmentVariable dataFolder{"XDG_DATA_HOME", data.path().toUtf8()};
    GrantedMicrophonePermission permission;
    AudioRecorderService recorder{local.settings, permission};
    X11KeyboardBundle parts{local.settings, local.center};
    ClipboardPasteboard& pasteboard = parts.pasteboard;
    AccessibilityService& accessibility = parts.startAccessibility();
    FakeSoundPlayer sounds;
    PulseOutputMute mute;
    FakeUrlOpener opener;
    std::unique_ptr<DictationService> dictation;
    InstantTTSService readAloud;
    FloatingPanelWindow panel{applicationQmlEngine()};
    HUD hud{panel, *clock};
    FakeDesktopSettings desktopSettings;
    std::unique_ptr<PillIndicatorView> pill;
    TextFieldProcess field{{.windowClass = QStringLiteral("kelvora-test-field"), .text = {}, .select = false, .fill = true}};
    XcbConnection x;
    XcbConnection pointer;
    XTestInjector keys;
    std::optional<xcb_window_t> focus;
    int cancelledRecordings = 0;
    int undos = 0;
};
