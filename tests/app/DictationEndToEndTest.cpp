#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "app/AppDelegate.h"
#include "models/AppSettings.h"
#include "platform/XTestInjector.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/PulseOutputMute.h"
#include "services/AnalyticsService.h"
#include "services/AudioRecorderService.h"
#include "services/DictationService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"
#include "views/settings/DictationModesSheet.h"
#include "views/settings/ModeEditorSheet.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeActivationSource.h"
#include "support/FakeHotkeyRegistrar.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeUrlOpener.h"
#include "support/KeyboardBundle.h"
#include "support/KeyReleaseCounter.h"
#include "support/LogCapture.h"
#include "support/MultipartField.h"
#include "support/PacedMicrophone.h"
#include "support/QuickWindowHost.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SoundAnalysis.h"
#include "support/TextFieldProcess.h"
#include "support/VirtualWait.h"
#include "support/WaveDuration.h"
#include "views/onboarding/OnboardingViewModel.h"

namespace {

using Kind = DictationService::State::Kind;

// The whole road of a dictation on the test session's desktop: keys pressed with XTest reach
// the listen-only key monitor, the sine-wave microphone is recorded, the local backend
// transcribes, and the text arrives through a real Ctrl+V in a focused field of our own.
class DictationEndToEndTest : public DictationStoreFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        DictationStoreFixture::SetUp();
        userId = signIn();
        createStore();
        dictation = std::make_unique<DictationService>(recorder, permission, local.settings, *api, *store,
                                                       accessibility, sounds, mute, opener, pasteboard);
        delegate.setupKeyboardShortcuts();
        firstEvent = AnalyticsService::shared().client().queuedEvents().size();

        field.resize(400, 40);
        field.show();
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    }
    void TearDown() override
    {
        shortcuts.stopMonitoring();
        dictation.reset();
    }

    // The program's own services but for the dictation road, which is this test's.
    AppServices delegateServices()
    {
        AppServices services = AppServices::shared();
        services.accessibility = [this]() -> AccessibilityService& { return accessibility; };
        services.dictation = [this]() -> DictationService& { return *dictation; };
        services.shortcuts = [this]() -> KeyboardShortcutService& { return shortcuts; };
        return services;
    }

    // Runs the event loop, and what falls due on the virtual clock, until `done` holds.
    bool waitFor(const std::function<bool()>& done, int ms = 10000) { return waitAdvancing(*clock, 0, done, ms); }
    bool waitForState(Kind kind)
    {
        return waitFor([&] { return dictation->state().kind == kind; });
    }
    // The microphone's first samples are in.
    bool waitForAudio()
    {
        return waitFor([&] { return recorder.audioLevel() > 0; });
    }
    QStringList dictationStarts() const
    {
        QStringList modes;
        const QList<QJsonObject> queued = AnalyticsService::shared().client().queuedEvents();
        for (qsizetype i = firstEvent; i < queued.size(); ++i) {
            if (queued[i]["event"].toString() == "dictation_started")
                modes.append(queued[i]["properties"].toObject()["mode"].toString());
        }
        return modes;
    }

    // The recordings, and the folders they are kept in, are this test's own.
    QTemporaryDir data;
    ScopedEnvironmentVariable dataFolder{"XDG_DATA_HOME", data.path().toUtf8()};
    QString userId;
    qsizetype firstEvent = 0;
    GrantedMicrophonePermission permission;
    AudioRecorderService recorder{local.settings, permission};
    X11KeyboardBundle parts{local.settings, local.center};
    X11KeyEventMonitor& monitor = parts.monitors;
    KeyboardShortcutService& shortcuts = parts.shortcuts;
    ClipboardPasteboard& pasteboard = parts.pasteboard;
    AccessibilityService& accessibility = parts.startAccessibility();
    FakeSoundPlayer sounds;
    PulseOutputMute mute;
    FakeUrlOpener opener;
    FakeHotkeyRegistrar hotkeys;
    AppDelegate delegate{Desktop{pasteboard, hotkeys, sounds}, local.center, delegateServices()};
    std::unique_ptr<DictationService> dictation;
    XTestInjector keys;
    QLineEdit field;
    LogCapture log;
};

} // namespace

TEST_F(DictationEndToEndTest, RightCtrlTwiceDictatesIntoTheFocusedField)
{
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    ASSERT_TRUE(waitForAudio());
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitFor([&] { return dictation->lastResult().has_value(); }));
    const QString text = dictation->lastResult()->polishedText;
    ASSERT_TRUE(waitFor([&] { return field.text() == text; })) << field.text().toStdString();
    EXPECT_EQ(dictationStarts(), QStringList{"hands_free"});

    ASSERT_EQ(backend.journal("/api/dictation").size(), 1);
    ASSERT_TRUE(waitFor([&] { return store->allItems().size() == 1; }));
    EXPECT_EQ(store->allItems()[0].polishedText, text);
    EXPECT_TRUE(local.defaults.data("dictation_history_v1_" + userId));
    const QString kept = store->userStorageDirectory() + "/" + store->allItems()[0].audioFilePath.value_or("");
    EXPECT_TRUE(store->userStorageDirectory().endsWith("Dictations/" + userId));
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

// The upload holds what the microphone heard between the two taps of Right Ctrl, in real time:
// as long as the recorder ran, silent where the microphone fell silent. The recorder's own start
// and stop are the marks: on a busy machine a tap reaches the program a tenth of a second or more
// after it is made, and nothing can be heard before the microphone is open.
TEST_F(DictationEndToEndTest, TheUploadHoldsWhatTheMicrophoneHeardBetweenTheTaps)
{
    PacedMicrophone microphone;
    ASSERT_TRUE(microphone.isReady()) << "the test session's paced microphone";
    local.settings.setSelectedMicrophoneId(PacedMicrophone::id);
    // Seconds of sound in the recording being made, a 16 kHz WAV file.
    const auto recorded = [] {
        const QDir folder(AudioRecorderService::recordingDirectory());
        const QFileInfoList live = folder.entryInfoList({"dictation_*.wav"}, QDir::Files);
        return live.isEmpty() ? 0.0 : double(live.first().size() - 44) / (PacedMicrophone::recordedRate * 2);
    };
    QElapsedTimer wall;
    wall.start();
    qint64 started = -1;
    qint64 stopped = -1;
    const QObject marks;
    QObject::connect(&recorder, &AudioRecorderService::isRecordingChanged, &marks, [&] {
        (recorder.isRecording() ? started : stopped) = wall.elapsed();
    });

    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    ASSERT_GE(started, 0);
    // A second of sound, a pause, a second of sound, as the recording takes them in.
    ASSERT_TRUE(waitFor([&] { return recorded() >= 1.0; }));
    microphone.pause();
    const qint64 pausedAt = wall.elapsed();
    ASSERT_TRUE(waitFor([&] { return recorded() >= 1.6; }));
    microphone.resume();
    const qint64 resumedAt = wall.elapsed();
    ASSERT_TRUE(waitFor([&] { return recorded() >= 2.6; }));
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitFor([&] { return dictation->lastResult().has_value(); }));
    ASSERT_GE(stopped, 0);

    ASSERT_EQ(backend.journal("/api/dictation").size(), 1);
    const QByteArray audio = multipartFile(backend.journal("/api/dictation").at(0), "audio").value_or("");
    EXPECT_NEAR(double(wavDurationMs(audio)), double(stopped - started), 100.0);
    std::vector<qint16> samples(size_t(std::max<qsizetype>(0, audio.size() - 44) / 2));
    std::memcpy(samples.data(), audio.constData() + 44, samples.size() * 2);
    const QList<SoundAnalysis::Span> sound = SoundAnalysis::sounding(samples, PacedMicrophone::recordedRate);
    ASSERT_EQ(sound.size(), 2) << "sound, the pause, sound";
    EXPECT_NEAR(sound[0].end * 1000, double(pausedAt - started), 100.0);
    EXPECT_NEAR((sound[1].start - sound[0].end) * 1000, double(resumedAt - pausedAt), 100.0);
}

// A mode made and chosen in the modes sheet sends its prompt with the next dictation; back on
// Default, the upload carries none.
TEST_F(DictationEndToEndTest, TheActiveModesPromptTravelsWithTheUpload)
{
    DictationModesSheet modes(local.settings);
    modes.create();
    std::unique_ptr<ModeEditorSheet> editor(modes.makeEditor());
    editor->setName(QStringLiteral("Haiku"));
    editor->setSystemPrompt(QStringLiteral("Rewrite as a haiku.\nKeep the nouns."));
    ASSERT_TRUE(editor->confirm());
    modes.select(int(local.settings.dictationModes().size()) - 1);
    ASSERT_EQ(local.settings.activeDictationMode().name, "Haiku");

    const auto dictate = [&](int uploads) {
        keys.hold({XK_Control_R}, 150);
        ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
        ASSERT_TRUE(waitForAudio());
        keys.hold({XK_Control_R}, 150);
        ASSERT_TRUE(waitFor([&] { return backend.journal("/api/dictation").size() == uploads; }));
        // The result shows for a moment on the virtual clock before the next dictation may start.
        ASSERT_TRUE(waitFor([&] {
            clock->advance(DictationService::doneToIdleMs);
            return dictation->state().kind == Kind::Idle;
        }));
    };
    dictate(1);
    EXPECT_EQ(multipartField(backend.journal("/api/dictation").at(0), "transformPrompt"),
              "Rewrite as a haiku.\nKeep the nouns.");

    modes.select(0);
    dictate(2);
    EXPECT_EQ(multipartField(backend.journal("/api/dictation").at(1), "transformPrompt"), std::nullopt);
}

// Right Ctrl + Space is push-to-talk from the start (Right Ctrl alone would act only when let
// go), and letting go of Space ends it.
TEST_F(DictationEndToEndTest, RightCtrlAndSpaceIsPushToTalkAndItsReleaseStops)
{
    keys.press(XK_Control_R);
    keys.press(XK_space);
    ASSERT_TRUE(waitForState(Kind::Recording));
    ASSERT_TRUE(waitForAudio());
    keys.release(XK_space);
    keys.release(XK_Control_R);
    ASSERT_TRUE(waitFor([&] { return dictation->lastResult().has_value(); }));
    const QString text = dictation->lastResult()->polishedText;
    EXPECT_TRUE(waitFor([&] { return field.text().endsWith(text); })) << field.text().toStdString();
    EXPECT_EQ(dictationStarts(), QStringList{"push_to_talk"}) << "one dictation, in the mode it became";
}

// Right Ctrl + Space let go before the program got to start the recording (a busy machine): no
// recording starts that no release would ever end.
TEST_F(DictationEndToEndTest, PushToTalkLetGoBeforeItsRecordingBeganRecordsNothing)
{
    keys.press(XK_Control_R);
    keys.hold({XK_space}, 150);
    keys.release(XK_Control_R);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains("[Shortcuts] Push-to-talk ended (space released)"); }));
    clock->runPending();
    EXPECT_TRUE(log.contains("[Shortcut] Push-to-talk end"));
    EXPECT_EQ(dictation->state().kind, Kind::Idle);
    EXPECT_FALSE(dictation->isStartPending());
    EXPECT_FALSE(log.contains("[Dictation] Recording started (mode: normal)"));
}

// A hands-free recording started by a tap is not taken over by a later Right Ctrl + Space: the
// tap grew out of nothing still held, so letting go of Space does not end it.
TEST_F(DictationEndToEndTest, PushToTalkDoesNotTakeOverARecordingStartedByATap)
{
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    keys.press(XK_Control_R);
    keys.press(XK_space);
    // The push-to-talk start has been acted on while both keys are still held.
    ASSERT_TRUE(waitFor([&] { return log.contains("[Shortcut] Push-to-talk start"); }));
    clock->runPending();
    keys.release(XK_space);
    keys.release(XK_Control_R);
    ASSERT_TRUE(waitFor([&] { return log.contains("[Shortcut] Push-to-talk end"); }));
    clock->runPending();
    EXPECT_EQ(dictation->state().kind, Kind::RecordingHandsFree);
    EXPECT_EQ(dictation->currentMode(), DictationService::RecordingMode::HandsFree);
    EXPECT_TRUE(backend.journal("/api/dictation").isEmpty());
}

// Right Ctrl + Left Ctrl records a command: the text goes to the chat site, not the field.
TEST_F(DictationEndToEndTest, CommandModeHandsTheTextToTheChatSite)
{
    keys.press(XK_Control_R);
    keys.press(XK_Control_L);
    ASSERT_TRUE(waitForState(Kind::RecordingCommand));
    keys.release(XK_Control_L);
    keys.release(XK_Control_R);
    ASSERT_TRUE(waitForAudio());
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitFor([&] { return dictation->lastResult().has_value(); }));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].toString().startsWith("https://chatgpt.com/?q="));
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(dictationStarts(), QStringList{"command"}) << "one dictation, in the mode it became";
}

// Right Ctrl is also the Control of the user's own chords: copying and pasting with it in
// another application records nothing and uploads nothing, and the application gets its keys.
TEST_F(DictationEndToEndTest, RightCtrlChordsInAnotherApplicationRecordNothing)
{
    TextFieldProcess other({.text = "some text", .select = true});
    ASSERT_TRUE(other.isReady());
    QList<KeyEvent> seen;
    const std::optional<KeyEventMonitor::Token> watch =
        monitor.addGlobalMonitor([&](const KeyEvent& event) { seen.append(event); });
    ASSERT_TRUE(watch);
    keys.press(XK_Control_R);
    keys.hold({XK_c}, 120);
    keys.release(XK_Control_R);
    keys.press(XK_Control_R);
    keys.hold({XK_v}, 120);
    keys.release(XK_Control_R);
    ASSERT_TRUE(other.waitFor([&] { return other.keys().size() == 2; }));
    EXPECT_EQ(other.keys(), QStringList({"Ctrl+C", "Ctrl+V"}));
    // Every key has reached the monitor, and what it fired has run.
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 8; }));
    monitor.removeMonitor(*watch);
    clock->runPending();
    EXPECT_EQ(dictation->state().kind, Kind::Idle);
    EXPECT_FALSE(dictation->isStartPending());
    EXPECT_TRUE(backend.journal("/api/dictation").isEmpty());
    EXPECT_TRUE(dictationStarts().isEmpty());
}

// The callbacks themselves, as the key monitor calls them.
TEST_F(DictationEndToEndTest, ShortcutCallbacksFollowTheSettingAndTheState)
{
    const auto settle = [&] { clock->runPending(); };
    delegate.handleShortcutAction(ShortcutAction::PushToTalk);
    settle();
    EXPECT_EQ(dictation->state().kind, Kind::Idle);
    EXPECT_TRUE(dictationStarts().isEmpty());

    delegate.handleShortcutAction(ShortcutAction::PasteLastTranscript);
    settle();
    EXPECT_EQ(sounds.beeps, 1);
    EXPECT_TRUE(log.contains("[Shortcut] No transcript to paste"));

    // The callbacks read the program's own settings.
    AppSettings::shared().setDictationHotkeyEnabled(false);
    delegate.handlePushToTalkStart();
    settle();
    AppSettings::shared().setDictationHotkeyEnabled(true);
    EXPECT_TRUE(log.contains("[Shortcut] Dictation hotkey disabled"));
    EXPECT_EQ(dictation->state().kind, Kind::Idle);

    // A push-to-talk release ends only a normal recording; a second hands-free press stops its
    // own recording and announces no new start.
    delegate.handleShortcutAction(ShortcutAction::HandsFree);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    delegate.handlePushToTalkEnd();
    settle();
    EXPECT_EQ(dictation->state().kind, Kind::RecordingHandsFree);
    ASSERT_TRUE(waitForAudio());
    delegate.handleShortcutAction(ShortcutAction::HandsFree);
    settle();
    EXPECT_TRUE(dictation->state().isTranscribing());
    EXPECT_EQ(dictationStarts(), QStringList{"hands_free"});
    ASSERT_TRUE(waitFor([&] { return dictation->lastResult().has_value(); }));
    EXPECT_TRUE(log.contains("[Shortcut] Triggered: Hands-free mode"));
}

// Quitting in the middle of a dictation gives the sound back.
TEST_F(DictationEndToEndTest, QuittingWhileRecordingUnmutesTheOutput)
{
    local.settings.setMuteMusicWhileDictating(true);
    delegate.handleShortcutAction(ShortcutAction::HandsFree);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    clock->advance(DictationService::muteDelayMs);
    ASSERT_TRUE(std::get<bool>(mute.isMuted()));
    delegate.applicationWillTerminate();
    EXPECT_FALSE(std::get<bool>(mute.isMuted()));
}

// The practice dictation of the onboarding: the box follows the dictation and shows the
// transcript, while the transcript's paste lands in Kelvora's own window, whose paste command
// must leave it alone.
TEST_F(DictationEndToEndTest, ThePracticeDictationShowsItsTranscriptAndItsPasteIsNeitherSavedNorRead)
{
    FakeActivationSource activation;
    AutoTaggingService tagger;
    ContentStore content(*api, tagger, &activation);
    InstantTTSService readAloud;
    QuickWindowHost window(QStringLiteral("views/MainView.qml"),
                           {{"auth", QVariant::fromValue(auth.get())},
                            {"settings", QVariant::fromValue(&local.settings)},
                            {"dictationStore", QVariant::fromValue(store.get())},
                            {"contentStore", QVariant::fromValue(&content)},
                            {"api", QVariant::fromValue(api.get())},
                            {"readAloud", QVariant::fromValue(&readAloud)},
                            {"accessibility", QVariant::fromValue(&accessibility)},
                            {"dictation", QVariant::fromValue(dictation.get())}},
                           QSize(900, 600));
    ASSERT_TRUE(window.root()) << window.error.toStdString();
    ASSERT_TRUE(waitFor([&] { return window.find("onboardingView") != nullptr; }));
    window.window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
    auto* onboarding = window.findObject<OnboardingViewModel>(QStringLiteral("onboardingViewModel"));
    ASSERT_TRUE(onboarding);
    // On the practice page; its own advance waits on the test's clock, which stays put.
    onboarding->setCurrentStep(3);
    const auto boxText = [&] { return window.find("practiceBoxText")->property("text").toString(); };
    const auto shown = [&](const char* name) {
        QQuickItem* item = window.find(name);
        return item && item->isVisible();
    };
    ASSERT_TRUE(waitFor([&] { return shown("practiceArea"); }));
    EXPECT_EQ(boxText(), "Press Right Ctrl to start");
    EXPECT_TRUE(shown("keyHint"));
    ASSERT_TRUE(window.find("keyHintText"));
    EXPECT_EQ(window.find("keyHintText")->property("text").toString(),
              "If Right Ctrl switches the layout or types accents, change it in your keyboard settings");
    // A transcript longer than the box holds.
    const QString transcript = QStringLiteral("The quick brown fox jumps over the lazy dog, and then again, ").repeated(6);
    backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"status", 200},
                    {"body", QJsonObject{{"rawTranscript", transcript}, {"polishedText", transcript}, {"durationMs", 4000}}}});
    QStringList read;
    QObject::connect(&readAloud, &InstantTTSService::currentTextChanged, [&] { read.append(readAloud.currentTextOrEmpty()); });
    KeyReleaseCounter pasteKeys(Qt::Key_V);

    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitForState(Kind::RecordingHandsFree));
    EXPECT_EQ(boxText(), "Listening...");
    EXPECT_TRUE(shown("listeningRow"));
    EXPECT_FALSE(shown("keyHint")) << "Right Ctrl works: no hint while listening";
    ASSERT_TRUE(waitForAudio());
    keys.hold({XK_Control_R}, 150);
    ASSERT_TRUE(waitFor([&] { return pasteKeys.count() == 1; }));
    ASSERT_TRUE(dictation->lastResult());
    EXPECT_EQ(boxText(), transcript);
    QQuickItem* box = window.find("practiceBoxText");
    EXPECT_TRUE(box->property("truncated").toBool()) << "the 60-point box elides what it cannot hold";
    EXPECT_LE(box->height(), window.find("practiceBox")->height());
    EXPECT_FALSE(shown("listeningRow"));
    EXPECT_TRUE(shown("practiceSuccess"));
    EXPECT_FALSE(shown("keyHint"));
    EXPECT_EQ(window.find("practiceSuccessText")->property("text").toString(), "Nice! You're ready to go.");
    EXPECT_TRUE(onboarding->hasPracticed());
    EXPECT_EQ(onboarding->currentStep(), 3);
    EXPECT_TRUE(read.isEmpty()) << read.join('|').toStdString();
    EXPECT_TRUE(backend.journal("/api/content/fetch").isEmpty());
}
