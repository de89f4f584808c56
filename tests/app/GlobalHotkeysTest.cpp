/*
 * Presses the program's global hotkeys on a real X server and checks what follows: log lines,
 * notifications, analytics events, sound and the overlay. A press travels from the X server
 * through the registrar to an app delegate, which acts on the services handed to it, so the
 * fixtures differ mainly in which read-aloud engine and library player they put there. Presses
 * arrive asynchronously, so the tests wait for a visible effect before they assert. Key grabs are
 * exclusive across X clients and the analytics queue is shared by the process, so each fixture
 * unregisters its hotkeys at the end and notes where its own events begin.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "app/AppDelegate.h"
#include "app/PlaybackFocusWiring.h"
#include "app/ReadAloudEffects.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "models/AppSettings.h"
#include "panels/UniversalOverlayController.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/StreamingMediaPlayer.h"
#include "platform/linux/WavFileWriter.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/AnalyticsService.h"
#include "services/AudioPlayerService.h"
#include "services/InstantTTSService.h"
#include "services/KeyboardShortcutService.h"
#include "services/NotificationService.h"
#include "services/PlaybackFocus.h"
#include "support/FakeNotificationServer.h"
#include "platform/XTestInjector.h"
#include "support/BackendSpeech.h"
#include "support/FakeScreenSaver.h"
#include "support/FakeSpeechOutput.h"
#include "support/FakeSoundPlayer.h"
#include "support/KeyReleaseCounter.h"
#include "support/LibraryAudioFixture.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/SoundServerStreams.h"
#include "support/TemporarySettings.h"
#include "support/TextFieldProcess.h"

namespace {

// A failed assertion returns from this function only. The calling test goes on, with the failure
// recorded.
void run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForStarted());
    process.write(input);
    // xclip reads its input up to the end of the stream, so with the channel left open it would go
    // on waiting and the wait below would time out.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished());
}

// `seconds` of silence as a WAV file in `folder`, for players that must really play.
QString silentWav(const QTemporaryDir& folder, int seconds)
{
    const QString file = folder.filePath("silence.wav");
    WavFileWriter writer(file, 16000);
    // Two bytes for each of 16000 samples a second: 10 seconds make 320000 bytes.
    const QByteArray silence(16000 * 2 * seconds, '\0');
    // The writer's steps run inside the check itself and stop at the first that fails, so a file
    // that was not finished fails the test.
    EXPECT_TRUE(writer.start() && writer.append(silence.constData(), silence.size()) && writer.finish());
    return file;
}

// Text selected in the window in front, which is this process's own, and the clipboard as
// another application holds it.
void select(const QString& selection, const QByteArray& clipboard)
{
    // Clearing leaves the primary selection without an owner, which is not the same as an owner
    // that offers an empty text.
    if (selection.isEmpty())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    else
        QGuiApplication::clipboard()->setText(selection, QClipboard::Selection);
    // xclip stays in the background to serve the text, so a paste has to ask another process for
    // it.
    run("xclip", {"-selection", "clipboard", "-i"}, clipboard);
}

// The real hotkeys on the test session's X server, pressed with XTest.
class GlobalHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping returns from this function only, so a derived SetUp has to ask IsSkipped()
        // before it goes on. TearDown still runs after a skip.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        // The queue already holds what earlier tests in this process sent. With 7 events there now
        // and 2 sent by the test, events() returns those at 7 and 8. This relies on nothing being
        // taken out of the queue meanwhile.
        firstEvent = AnalyticsService::shared().client().queuedEvents().size();
    }
    void TearDown() override { delegate.unregisterGlobalHotkeys(); }

    // The analytics events sent since the test began: name, then properties.
    QList<QPair<QString, QJsonObject>> events() const
    {
        QList<QPair<QString, QJsonObject>> found;
        const QList<QJsonObject> queued = AnalyticsService::shared().client().queuedEvents();
        for (qsizetype i = firstEvent; i < queued.size(); ++i)
            found.append({queued[i]["event"].toString(), queued[i]["properties"].toObject()});
        return found;
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : events())
            names.append(event.first);
        return names;
    }
    // Presses and releases at once, unlike HeldKeys. It returns when xdotool has exited, which
    // says nothing about whether the press has been handled here, so callers wait for an effect.
    void press(const QString& keys) { run("xdotool", {"key", keys}); }

    qsizetype firstEvent = 0;
    // The delegate below takes these four in its initializer, so they must be declared before it.
    // They are also destroyed after it.
    ClipboardPasteboard pasteboard;
    XcbHotkeyRegistrar hotkeys;
    FakeSoundPlayer sounds;
    NotificationCenter center;
    AppDelegate delegate{Desktop{pasteboard, hotkeys, sounds}, center, AppServices::shared()};
    NotificationRecorder reads{center, NotificationName::readSelectedText};
    LogCapture log;
};

TEST_F(GlobalHotkeysTest, ReadHotkeyTakesTheSelectionWhateverTheLockKeys)
{
    // Some application has the focus, as on a real desktop.
    QLineEdit frontmost;
    frontmost.show();
    frontmost.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frontmost));
    delegate.setupGlobalHotkeys();
    // Comparing the whole list also fixes the order of registration and rules out further lines.
    // The log says Cmd for the key that X calls Super.
    EXPECT_EQ(log.withPrefix("[Hotkey]"),
              QStringList({"[Hotkey] Setting up global hotkeys, enabled: true", "[Hotkey] Cmd+Shift+E: registered",
                           "[Hotkey] Cmd+Shift+Space: registered", "[Hotkey] Cmd+E: registered"}));
    // 108 characters and then some beyond ASCII: longer than the 50 the log line shows, so the
    // checks below tell the shortened log text from the whole text that is posted.
    const QString selection = QString("The quick brown fox jumps. ").repeated(4) + "Ünïcödé ✓";
    select(selection, "");

    // A lock key that is on adds its own bit to the modifiers of each key event, and an X key grab
    // matches the modifiers exactly. A grab for Super+Shift alone would miss this chord. The
    // second Num_Lock puts the lock back as it was.
    run("xdotool", {"key", "Num_Lock", "super+shift+e", "Num_Lock"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.posts.isEmpty(); }, 10000));
    EXPECT_EQ(reads.posts.first(), QVariantMap({{"text", selection}}));
    EXPECT_TRUE(log.contains("[Hotkey] Captured selected text: " + selection.left(50) + "..."));
    EXPECT_EQ(sounds.played.first().first, "Pop");
    const auto sent = events();
    // Fatal, because the lines below index both events.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].first, "hotkey_triggered");
    EXPECT_EQ(sent[0].second["hotkey"], "read");
    EXPECT_EQ(sent[1].first, "tts_started");
    EXPECT_EQ(sent[1].second["source"], "hotkey");
    // The length sent is that of the whole selection, not of the 50 characters logged.
    EXPECT_EQ(sent[1].second["text_length"].toInteger(), selection.size());
}

// Held like a person, the hotkey's passive grab stays active until its keys are up: the copy
// shortcut of the clipboard fallback waits for that, so the field in front gets it and its
// selection is read, not what was on the clipboard before.
TEST_F(GlobalHotkeysTest, ReadHotkeyHeldLikeAPersonCopiesTheSelectionOfTheFieldInFront)
{
    // With no primary selection set, the hotkey has to fall back on copying. The old text differs
    // from the field's, so reading a stale clipboard would show.
    select("", "the old clipboard");
    TextFieldProcess field({.text = "selected in the field", .select = true});
    ASSERT_TRUE(field.isReady());
    delegate.setupGlobalHotkeys();
    {
        // The wait stands inside the scope so that this process handles its X events while the
        // keys are still being held, not only after `person` is gone.
        HeldKeys person({XK_Super_L, XK_Shift_L, XK_e}, 300);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.posts.isEmpty(); }, 10000));
    }
    EXPECT_EQ(reads.posts.first(), QVariantMap({{"text", "selected in the field"}}));
    // The copy passes through the clipboard, and what the user had there must be back afterwards.
    EXPECT_EQ(pasteboard.string(), "the old clipboard");
}

// Keys typed into a lock screen are not hotkeys: neither while the desktop reports its lock
// screen up, nor while another client holds the keyboard.
TEST_F(GlobalHotkeysTest, NoHotkeyFiresWhileTheSessionIsLocked)
{
    FakeScreenSaver screenSaver;
    ASSERT_TRUE(screenSaver.registered);
    delegate.setupGlobalHotkeys();
    // Counts presses at the registrar, before the delegate decides on them. A press that arrived
    // and was refused can so be told from one that has not arrived yet.
    QSignalSpy presses(&hotkeys, &HotkeyRegistrar::pressed);
    const auto triggered = [&] { return log.withPrefix("[Hotkey]").filter("triggered"); };

    screenSaver.active = true;
    press("super+shift+space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses.size() == 1; }, 10000));
    // Lets whatever the press left in the event queue run before the check that nothing was
    // triggered.
    QCoreApplication::processEvents();
    EXPECT_TRUE(triggered().isEmpty());

    screenSaver.active = false;
    XcbConnection locker;
    // Asking for the reply waits until the server has answered the grab, so the next press cannot
    // overtake it. The reply is allocated with malloc and belongs to the caller, hence the free.
    std::free(xcb_grab_keyboard_reply(
        locker.get(),
        xcb_grab_keyboard(locker.get(), 0, locker.root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    press("super+shift+space");
    // The ungrab request may sit in the connection's buffer. The sync sends it before the next
    // press is made.
    xcb_ungrab_keyboard(locker.get(), XCB_CURRENT_TIME);
    locker.sync();
    press("super+shift+space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !triggered().isEmpty(); }, 10000));
    // Three presses, one line: the first was refused for the lock screen, the second went to the
    // other client, and the third shows that the hotkeys still work.
    EXPECT_EQ(triggered(), QStringList{"[Hotkey] Cmd+Shift+Space triggered!"});
}

// While the shortcut editor records, the hotkeys' chords are the editor's: held as a person holds
// them, they reach the window in front, and nothing reads, pauses or opens the menu. However the
// recording ends, the hotkeys work again at once; a quit during a recording leaves no grab behind
// and takes none again.
TEST_F(GlobalHotkeysTest, WhileAShortcutIsRecordedTheHotkeysKeysReachTheWindowInFront)
{
    QLineEdit frontmost;
    frontmost.show();
    frontmost.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frontmost));
    select("", "on the clipboard");
    delegate.setupGlobalHotkeys();
    KeyboardShortcutService& shortcuts = KeyboardShortcutService::shared();
    const auto triggered = [&] { return log.withPrefix("[Hotkey]").filter("triggered"); };
    // Each chord has its own holding time, and `last` is the key whose release is counted in the
    // window in front.
    const struct {
        QList<xcb_keysym_t> keys;
        Qt::Key last;
        int heldMs;
    } chords[] = {
        {{XK_Super_L, XK_Shift_L, XK_e}, Qt::Key_E, 120},
        {{XK_Super_L, XK_e}, Qt::Key_E, 280},
        {{XK_Super_L, XK_Shift_L, XK_space}, Qt::Key_Space, 200},
    };
    // Both ways a recording can end go through the same checks.
    const std::function<void()> ends[] = {[&] { shortcuts.stopRecording(); }, [&] { shortcuts.cancelRecording(); }};
    for (const auto& end : ends) {
        shortcuts.startRecording();
        EXPECT_TRUE(log.contains("[Hotkey] Paused while a shortcut is recorded"));
        for (const auto& chord : chords) {
            // Counting starts before the keys go down, so the release cannot be missed. Had a
            // hotkey's grab been active, the release would have gone to the grab and the count
            // would stay at 0.
            KeyReleaseCounter reached(chord.last);
            { HeldKeys person(chord.keys, chord.heldMs); }
            EXPECT_TRUE(QTest::qWaitFor([&] { return reached.count() == 1; }, 10000)) << "the key went to a grab";
        }
        end();
        EXPECT_TRUE(log.contains("[Hotkey] Resumed after recording a shortcut"));
        EXPECT_EQ(triggered(), QStringList{});
        EXPECT_TRUE(reads.posts.isEmpty());
        EXPECT_FALSE(UniversalOverlayController::shared().isVisible());

        { HeldKeys person({XK_Super_L, XK_Shift_L, XK_e}, 150); }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.posts.isEmpty(); }, 10000));
        // The line edit in front is empty and so has nothing to copy, which leaves the text
        // already on the clipboard to be read.
        EXPECT_EQ(reads.posts.first(), QVariantMap({{"text", "on the clipboard"}}));
        EXPECT_EQ(triggered(), QStringList{"[Hotkey] Cmd+Shift+E triggered!"});
        // Without clearing both, the second round would find the first round's post and log lines,
        // and its waits and checks would pass before anything had happened.
        reads.posts.clear();
        log.clear();
    }

    shortcuts.startRecording();
    // Unregistering comes before the recording ends, so the end of the recording finds hotkeys
    // that are no longer wanted and must not take them again.
    delegate.unregisterGlobalHotkeys();
    shortcuts.cancelRecording();
    EXPECT_FALSE(log.contains("[Hotkey] Resumed after recording a shortcut"));
    // A second registrar stands for another program. The X server refuses a grab that another
    // client already holds, so its registrations succeed only if these chords were let go.
    XcbHotkeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.install());
    EXPECT_TRUE(otherProgram.registerHotkey(9, Qt::Key_E, HotkeyRegistrar::Super | HotkeyRegistrar::Shift));
    EXPECT_TRUE(otherProgram.registerHotkey(8, Qt::Key_E, HotkeyRegistrar::Super));
}

TEST_F(GlobalHotkeysTest, NothingToReadRingsTheBell)
{
    delegate.setupGlobalHotkeys();
    select("", "");
    press("super+shift+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sounds.beeps > 0; }, 10000));
    EXPECT_TRUE(log.contains("[Hotkey] No selected text found, trying clipboard..."));
    EXPECT_TRUE(log.contains("[Hotkey] No text available"));
    EXPECT_TRUE(reads.posts.isEmpty());
    // The press itself is counted, but no tts_started follows because there was nothing to read.
    EXPECT_EQ(eventNames(), QStringList{"hotkey_triggered"});
}

TEST_F(GlobalHotkeysTest, PauseTogglesReadAloudAndOverlayOpensThenCloses)
{
    delegate.setupGlobalHotkeys();
    InstantTTSService& tts = InstantTTSService::shared();
    QTemporaryDir folder;
    // Ten seconds of sound outlast the two presses, so the read does not end by itself between
    // pause and resume. The folder lives until the end of the test, past the stop below.
    tts.playAudio(QUrl::fromLocalFile(silentWav(folder, 10)));
    press("super+shift+space");
    // The key toggles, so the next press is sent only once the effect of this one is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tts.isPaused(); }, 10000));
    press("super+shift+space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tts.isPaused(); }, 10000));
    tts.stop();

    UniversalOverlayController& overlay = UniversalOverlayController::shared();
    press("super+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay.isVisible(); }, 10000));
    press("super+e");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.isVisible(); }, 10000));
    // Four presses send two events each, the trigger and its effect. Starting and stopping the
    // sound directly adds none.
    EXPECT_EQ(eventNames(), QStringList({"hotkey_triggered", "tts_paused", "hotkey_triggered", "tts_resumed",
                                         "hotkey_triggered", "overlay_opened", "hotkey_triggered", "overlay_closed"}));
    // Index 5 is the overlay_opened event, the effect of the third press.
    EXPECT_EQ(events()[5].second["has_text"], false);
}

TEST_F(GlobalHotkeysTest, AKeyHeldByAnotherProgramFailsAloneAndSwitchedOffRegistersNothing)
{
    XcbHotkeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.install());
    // Taken before the delegate sets up its own hotkeys, so that its attempt at this one chord is
    // the one refused.
    ASSERT_TRUE(otherProgram.registerHotkey(9, Qt::Key_E, HotkeyRegistrar::Super));
    delegate.setupGlobalHotkeys();
    EXPECT_TRUE(log.contains("[Hotkey] Cmd+Shift+E: registered"));
    EXPECT_TRUE(log.contains("[Hotkey] Cmd+E: failed"));
    delegate.unregisterGlobalHotkeys();
    EXPECT_TRUE(log.contains("[Hotkey] Unregistered all hotkeys"));

    log.clear();
    // The settings are shared by the whole process. The switch is off only around the set-up,
    // which reads it, and is put back at once for the tests that follow.
    AppSettings::shared().setGlobalHotkeyEnabled(false);
    delegate.setupGlobalHotkeys();
    AppSettings::shared().setGlobalHotkeyEnabled(true);
    // The announcement is the only line: neither a registration nor a failure was logged, so none
    // was tried.
    EXPECT_EQ(log.withPrefix("[Hotkey]"), QStringList{"[Hotkey] Setting up global hotkeys, enabled: false"});
    press("super+shift+e");
    QCoreApplication::processEvents();
    delegate.unregisterGlobalHotkeys();
    EXPECT_TRUE(reads.posts.isEmpty());
    // Unregistering is logged even when there was nothing to unregister.
    EXPECT_EQ(log.withPrefix("[Hotkey]").last(), "[Hotkey] Unregistered all hotkeys");
}

// The desktop's own bindings take these keys on many desktops: the user is told which, once.
TEST_F(GlobalHotkeysTest, TakenHotkeysAreNamedInOneDesktopNotificationPerRun)
{
    FakeNotificationServer server;
    ASSERT_TRUE(server.isRunning());
    XcbHotkeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.install());
    ASSERT_TRUE(otherProgram.registerHotkey(9, Qt::Key_E, HotkeyRegistrar::Super));
    ASSERT_TRUE(otherProgram.registerHotkey(8, Qt::Key_Space, HotkeyRegistrar::Super | HotkeyRegistrar::Shift));

    delegate.setupGlobalHotkeys();
    EXPECT_EQ(log.withPrefix("[Hotkey]"),
              QStringList({"[Hotkey] Setting up global hotkeys, enabled: true", "[Hotkey] Cmd+Shift+E: registered",
                           "[Hotkey] Cmd+Shift+Space: failed", "[Hotkey] Cmd+E: failed"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }));
    EXPECT_EQ(server.shown.first().summary, "Hotkeys not available");
    // Both failures share one notification, which calls the key Super as the user knows it, while
    // the log says Cmd.
    EXPECT_EQ(server.shown.first().body, "Super+Shift+Space and Super+E are already used by another program, often "
                                         "the desktop itself, so Kelvora could not register them.");

    // Trying again in the same run tells nothing more: only the marker sent after it arrives.
    delegate.unregisterGlobalHotkeys();
    delegate.setupGlobalHotkeys();
    EXPECT_TRUE(log.contains("[Hotkey] Cmd+E: failed"));
    // A second notice, had there been one, would have been sent before this marker and arrived
    // ahead of it, making three in all.
    NotificationService::shared().sendNotification("Marker", "", "marker");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.shown.last().summary == "Marker"; }));
    EXPECT_EQ(server.shown.size(), 2);
}

// The library's audio, made by the local backend and played on the test session's sound server,
// paused and resumed by the hotkey held as a person holds it.
class LibraryHotkeyTest : public LibraryAudioFixture {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        // Called after the platform check, so a skipped test does not set up the library's audio
        // first.
        LibraryAudioFixture::SetUp();
        library = std::make_unique<AudioPlayerService>(*api, [] { return std::make_unique<StreamingMediaPlayer>(); });
        firstEvent = AnalyticsService::shared().client().queuedEvents().size();
    }
    void TearDown() override { delegate.unregisterGlobalHotkeys(); }

    AppServices services()
    {
        AppServices services = AppServices::shared();
        // Looks the player up at each call. The delegate is built together with the fixture, when
        // `library` is still empty, and SetUp fills it before a hotkey can ask for it.
        services.library = [this]() -> AudioPlayerService& { return *library; };
        return services;
    }
    void pressPauseHotkey() { HeldKeys person({XK_Super_L, XK_Shift_L, XK_space}, 150); }

    ClipboardPasteboard pasteboard;
    XcbHotkeyRegistrar hotkeys;
    FakeSoundPlayer sounds;
    NotificationCenter center;
    std::unique_ptr<AudioPlayerService> library;
    AppDelegate delegate{Desktop{pasteboard, hotkeys, sounds}, center, services()};
    qsizetype firstEvent = 0;
};

TEST_F(LibraryHotkeyTest, PauseWithNothingReadAloudPausesTheLibraryAudioAndSavesItsPosition)
{
    const QString audioId = articleAudio();
    ASSERT_FALSE(audioId.isEmpty());

    finish(library->play(audioId, true));
    // At least 1.5 seconds in, so that the position saved at the pause, counted in whole seconds,
    // is 1 or more.
    ASSERT_TRUE(waitFor([&] { return !library->isLoading() && library->currentTime() >= 1.5; }))
        << qPrintable(library->errorMessageOrEmpty());
    // The pause key is meant for the library's audio only while nothing is read aloud, so this has
    // to hold before the press.
    ASSERT_FALSE(InstantTTSService::shared().isSpeaking() || InstantTTSService::shared().isPaused());

    delegate.setupGlobalHotkeys();
    pressPauseHotkey();
    ASSERT_TRUE(waitFor([&] { return !library->isPlaying(); }));
    const auto paused = waitForSavedPositions(1);
    ASSERT_EQ(paused.size(), 1);
    EXPECT_EQ(paused[0].first, audioId);
    EXPECT_GE(paused[0].second, 1);
    EXPECT_LE(paused[0].second, library->currentTime());

    const double pausedAt = library->currentTime();
    pressPauseHotkey();
    // The position must move on as well: a playing flag alone would not show that sound is coming
    // out again.
    ASSERT_TRUE(waitFor([&] { return library->isPlaying() && library->currentTime() > pausedAt + 0.5; }));

    library->stop();
    const auto stopped = waitForSavedPositions(2);
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_EQ(stopped[1].first, audioId);
    // Cut to whole seconds like the saved position: paused at 2.4, a saved 2 is still right.
    EXPECT_GE(stopped[1].second, qint64(pausedAt));
    EXPECT_EQ(library->currentAudioId(), std::nullopt);
    EXPECT_EQ(library->player(), nullptr);
    EXPECT_FALSE(library->isPlaying());
    EXPECT_EQ(library->currentTime(), 0);
    EXPECT_EQ(library->duration(), 0);

    // The library player sends no analytics of its own.
    QStringList names;
    const QList<QJsonObject> queued = AnalyticsService::shared().client().queuedEvents();
    // Name and hotkey are joined into one text. An event without that property would show up as
    // its name and a trailing space, and so break the comparison below.
    for (qsizetype i = firstEvent; i < queued.size(); ++i)
        names.append(queued[i]["event"].toString() + " " + queued[i]["properties"]["hotkey"].toString());
    EXPECT_EQ(names, QStringList({"hotkey_triggered pause_toggle", "hotkey_triggered pause_toggle"}));
}

// One voice at a time under the pause key: a read started while the library's audio plays takes
// the sound from it, and the key then pauses and resumes the read while the audio stays paused.
class OneVoiceHotkeyTest : public LibraryHotkeyTest {
protected:
    void SetUp() override
    {
        LibraryHotkeyTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, and
        // `library`, used below, may then be empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        effects = std::make_unique<ReadAloudEffects>(
            engine, reads, previews, [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> s) {
                return api->generateInstantTTS(text, voiceId, s);
            });
        // From here a read that starts takes the sound from the library's audio. It needs the
        // player that the base SetUp made.
        wirePlaybackFocus(focus, engine, *library);
        AppServices voices = services();
        voices.readAloud = [this]() -> InstantTTSService& { return engine; };
        // A second delegate, holding this fixture's own engine. The inherited one never sets up
        // its hotkeys here, so only this one answers the keys.
        listening = std::make_unique<AppDelegate>(Desktop{pasteboard, hotkeys, sounds}, center, voices);
        listening->setupGlobalHotkeys();
    }
    void TearDown() override
    {
        // Empty when SetUp returned early.
        if (listening)
            listening->unregisterGlobalHotkeys();
        engine.stop();
        LibraryHotkeyTest::TearDown();
    }
    bool waitInStep(const std::function<bool()>& done) { return waitInRealStep(*clock, done, 30000); }

    InstantTTSService engine{&local.settings};
    // The engine and both outputs are declared before the effects that use them, so they are
    // destroyed after them.
    SinkSpeechOutput reads;
    FakeSpeechOutput previews;
    std::unique_ptr<ReadAloudEffects> effects;
    PlaybackFocus focus;
    std::unique_ptr<AppDelegate> listening;
};

TEST_F(OneVoiceHotkeyTest, ThePauseKeyActsOnTheReadThatTookTheSoundFromTheLibraryAudio)
{
    const QString audioId = articleAudio();
    ASSERT_FALSE(audioId.isEmpty());
    finish(library->play(audioId, true));
    ASSERT_TRUE(waitInStep([&] { return library->isPlaying() && library->currentTime() >= 1.0; }));

    engine.speak(QStringLiteral("Words read aloud over the audio of the library, one after the other, for a while."));
    ASSERT_TRUE(waitInStep([&] { return engine.isSpeaking() && reads.currentTime() >= 0.5; }));
    EXPECT_FALSE(library->isPlaying());

    pressPauseHotkey();
    ASSERT_TRUE(waitInStep([&] { return engine.isPaused(); }));
    // Asks the sound server rather than the two players, so a stream left running by either voice
    // would be noticed.
    EXPECT_TRUE(waitInStep([&] { return SoundServerStreams::playingStreams() == 0; })); // nothing sounds
    EXPECT_FALSE(library->isPlaying());

    pressPauseHotkey();
    ASSERT_TRUE(waitInStep([&] { return !engine.isPaused() && engine.isSpeaking(); }));
    // The second press resumed the read alone. The library's audio stays paused although it was
    // interrupted while playing.
    EXPECT_FALSE(library->isPlaying());
}

// The read and pause hotkeys on a real read: the engine speaks through the local backend, as a
// person selects text somewhere and holds the keys.
class ReadAloudHotkeysTest : public GlobalHotkeysTest {
protected:
    void SetUp() override
    {
        GlobalHotkeysTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(speech.isSignedIn());
        // The hotkey only posts a notification with the text. This observer is what turns it into
        // a read by the engine.
        reading.observeReadSelectedText();
        reading.setupGlobalHotkeys();
    }
    void TearDown() override
    {
        // The hotkeys go first, so that no late press can start a read after the engine has been
        // stopped.
        reading.unregisterGlobalHotkeys();
        engine.stop();
        GlobalHotkeysTest::TearDown();
    }

    AppServices readingServices()
    {
        AppServices services = AppServices::shared();
        services.readAloud = [this]() -> InstantTTSService& { return engine; };
        return services;
    }

    std::unique_ptr<DevBackend> backend = letterToneBackend();
    BackendSpeech speech{*backend};
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    // Hides the notification recorder of the same name in the base class: in these tests `reads`
    // is the sound output.
    SinkSpeechOutput reads;
    FakeSpeechOutput previews;
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> s) {
                                 return speech(text, voiceId, s);
                             }};
    // Declared last because it works with the members above, and so destroyed first.
    AppDelegate reading{Desktop{pasteboard, hotkeys, sounds}, center, readingServices()};
};

TEST_F(ReadAloudHotkeysTest, TheSelectionIsReadAndThePauseHotkeyPausesAndResumesIt)
{
    QLineEdit frontmost;
    frontmost.show();
    frontmost.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frontmost));
    const QString selection = QString("Selected words to be read aloud. ").repeated(3).trimmed();
    // The clipboard holds a different text, so a read taken from there instead of the selection
    // would fail the comparison with the request.
    select(selection, "not this");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == selection; }));
    {
        HeldKeys person({XK_Super_L, XK_Shift_L, XK_e}, 200);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isSpeaking(); }, 10000));
    const QJsonArray requests = backend->journal("/api/tts/instant");
    ASSERT_EQ(requests.size(), 1);
    // The journal keeps the request's body as text, so it is parsed as JSON a second time to get
    // at the words.
    EXPECT_EQ(QJsonDocument::fromJson(requests[0]["body"].toString().toUtf8())["text"].toString(), selection);
    EXPECT_EQ(engine.currentText(), selection);

    {
        HeldKeys person({XK_Super_L, XK_Shift_L, XK_space}, 200);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.isPaused(); }, 10000));
    // Taken once the pause is in force. The position has to pass it after the next press, which
    // shows that the sound went on and not just that the flag changed.
    const double pausedAt = reads.currentTime();
    {
        HeldKeys person({XK_Super_L, XK_Shift_L, XK_space}, 200);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.isPaused(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads.currentTime() > pausedAt; }, 10000));
}

} // namespace
