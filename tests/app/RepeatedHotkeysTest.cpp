#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/PacedMicrophone.h"
#include "support/PeakMemory.h"
#include "support/BrowserProcess.h"
#include "support/ParagraphPage.h"
#include "support/ProcessHoldings.h"
#include "support/ScreenCapture.h"
#include "support/ProcessWindows.h"
#include "support/SignedInProgram.h"
#include "support/TerminalJob.h"

namespace {

// Each round reads the selection aloud, then opens the overlay, which Escape closes: with the
// first presses, about 100 presses of the hotkeys in all.
constexpr int rounds = 50;
// Dictations by a chord binding, after the first of each kind; half of them between two
// readings of the program's memory.
constexpr int chordRounds = 30;
// The program's resident memory grows over the first twenty dictations or so, while what it
// keeps fills (the history, the allocator's arenas of the threads that record and upload), and
// then stays: seen 5-8 MiB over the first 15 rounds, 1.5-1.9 MiB over the next 15, and about
// 7 KiB a dictation from then on to the hundredth. Over the second half it may not grow by what
// a dictation that kept its audio pipeline or its window would add.
constexpr qint64 settledGrowthKiB = 6 * 1024;
const QString readEnd = QStringLiteral("[InstantTTS] All chunks finished");
const QString noKeyboard = QStringLiteral("[Overlay] Could not take the keyboard; the menu answers the pointer only");
const QString heard = QStringLiteral("[AudioRecorder] Writer started, receiving samples...");
// What the local backend makes of a recording, "This is a dictation of 0.7 seconds.".
const QRegularExpression dictated(QStringLiteral("This is a dictation of \\d+\\.\\d seconds\\."));

// Whether a window holds the keyboard through a grab, as the X server tells every client that
// listens to the window's focus changes.
class KeyboardGrabWatch {
public:
    void watch(xcb_window_t window)
    {
        m_window = window;
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_x.get(), window, XCB_CW_EVENT_MASK, &mask);
        m_x.sync();
    }
    bool isHeld()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            const uint8_t type = event->response_type & 0x7f;
            if (focus->event == m_window && type == XCB_FOCUS_IN && focus->mode == XCB_NOTIFY_MODE_GRAB)
                m_held = true;
            else if (focus->event == m_window && type == XCB_FOCUS_OUT && focus->mode == XCB_NOTIFY_MODE_UNGRAB)
                m_held = false;
            std::free(event);
        }
        return m_held;
    }

private:
    XcbConnection m_x;
    xcb_window_t m_window = XCB_NONE;
    bool m_held = false;
};

// The program used as a person uses it all day: a word selected in a terminal, read aloud with
// Super+Shift+E and looked at with Super+E, again and again, the keys held as hands hold them.
class RepeatedHotkeysTest : public SignedInProgramFixture {
protected:
    void SetUp() override
    {
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(microphone.isReady()) << "the test session's paced microphone";
        ASSERT_NO_FATAL_FAILURE(chooseDictationSettings());
        ASSERT_NO_FATAL_FAILURE(launch(program));
        ASSERT_TRUE(program.waitForLine("[Hotkey] Cmd+E: registered")) << log();
        pid = program.process.processId();
        // Started after the program, the terminal is the window on top, in front.
        terminal.emplace(QStringLiteral("xterm"));
        ASSERT_TRUE(terminal->isReady());
        terminal->focus();
        ASSERT_TRUE(terminal->selectWord());
    }

    // The user dictates from a microphone that keeps real time, with the default push-to-talk,
    // Right Ctrl+Space, and a hands-free binding of their own, Alt+K: two chords the program
    // keeps from the application in front.
    void chooseDictationSettings()
    {
        UserDefaults defaults(defaultsPath());
        NotificationCenter notifications;
        AppSettings settings(defaults, notifications);
        settings.setSelectedMicrophoneId(PacedMicrophone::id);
        ASSERT_FALSE(settings.addShortcut({QUuid::createUuid(), {KeyCode::Option, KeyCode::K}, ShortcutAction::HandsFree})
                         .has_value());
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // How long a hand holds the keys, 100 to 300 ms, different from one press to the next.
    int holdMs() { return 100 + (presses++ * 73) % 201; }

    // Super+Shift+E: the selection goes to the backend to be spoken.
    void readSelectionAloud()
    {
        const qsizetype asked = backend.journal("/api/tts/instant").size();
        keys.hold({XK_Super_L, XK_Shift_L, XK_e}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/api/tts/instant").size() == asked + 1; }, 20000))
            << log();
    }
    void waitUntilTheReadEnds()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.logLines().filter("[InstantTTS]").last() == readEnd; }, 20000))
            << log();
    }

    // The first Super+E makes the overlay's window: the one window of the program that was not
    // there before. A second Super+E closes it.
    void findTheOverlay()
    {
        const QList<xcb_window_t> before = topLevelWindowsOf(x11, pid);
        keys.hold({XK_Super_L, XK_e}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (xcb_window_t window : topLevelWindowsOf(x11, pid))
                    if (!before.contains(window) && isViewable(x11, window))
                        overlay = window;
                return overlay != XCB_NONE;
            },
            20000))
            << log();
        overlayGrab.watch(overlay);
        keys.hold({XK_Super_L, XK_e}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(x11, overlay); }, 20000)) << log();
    }

    // Super+E shows the overlay, which takes the keyboard once the keys are up; Escape hides it.
    void lookAndClose()
    {
        keys.hold({XK_Super_L, XK_e}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return isViewable(x11, overlay) && overlayGrab.isHeld(); }, 20000)) << log();
        keys.hold({XK_Escape}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(x11, overlay) && !overlayGrab.isHeld(); }, 20000))
            << log();
    }

    // Right Ctrl+Space held while the microphone is heard, then let go: the recording goes to the
    // backend, and its text into the terminal.
    void pushToTalk()
    {
        const qsizetype before = program.logLines().count(heard);
        keys.press(XK_Control_R);
        keys.press(XK_space);
        keys.sync();
        const bool recording = QTest::qWaitFor([&] { return program.logLines().count(heard) > before; }, 20000);
        QTest::qWait(holdMs());
        keys.release(XK_space);
        keys.release(XK_Control_R);
        keys.sync();
        ASSERT_TRUE(recording) << log();
        ASSERT_NO_FATAL_FAILURE(waitForThePaste());
    }
    // Alt+K starts a hands-free dictation; Alt+K again, once the microphone is heard, ends it.
    void dictateHandsFree()
    {
        const qsizetype before = program.logLines().count(heard);
        keys.hold({XK_Alt_L, XK_k}, holdMs());
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.logLines().count(heard) > before; }, 20000)) << log();
        keys.hold({XK_Alt_L, XK_k}, holdMs());
        ASSERT_NO_FATAL_FAILURE(waitForThePaste());
    }
    // The program pastes once the chord's keys are up and it has let the keyboard go: until
    // then its paste would go to its own grab, not to the terminal.
    void waitForThePaste()
    {
        ++dictations;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QString::fromUtf8(terminal->input()).count(dictated) == dictations; }, 20000))
            << log() << "\nthe terminal got: " << terminal->input().toStdString();
        ASSERT_EQ(backend.journal("/api/dictation").size(), dictations);
    }
    qint64 residentKiB() const { return processStatusKiB(QStringLiteral("VmRSS"), pid); }

    // Nothing held is more than before. What the program made meanwhile may still be let go:
    // an idle thread of its thread pool ends 30 s after its last task, with what it holds.
    void expectNothingMoreThan(const ProcessHoldings& before, int clientsBefore)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return holdings().noMoreThan(before); }, 40000))
            << "before: " << before << "\nafter: " << holdings();
        EXPECT_TRUE(QTest::qWaitFor([&] { return serverClients() <= clientsBefore; }, 20000))
            << clientsBefore << " clients of the X server before, " << serverClients() << " after";
        const XcbConnection newcomer;
        EXPECT_TRUE(newcomer.isValid()) << "a new application connects to the X server";
        EXPECT_TRUE(program.isRunning());
    }
    // The program's connections to the backend are its HTTP session's pool.
    ProcessHoldings holdings() const { return ProcessHoldings::of(pid, x11, backend.baseUrl().port()); }
    int serverClients() const { return int(ProcessHoldings::xClientProcesses(x11).size()); }

    RunningInstance program{environment()};
    qint64 pid = 0;
    std::optional<TerminalJob> terminal;
    XcbConnection x11;
    XTestInjector keys;
    PacedMicrophone microphone;
    int dictations = 0;
    xcb_window_t overlay = XCB_NONE;
    KeyboardGrabWatch overlayGrab;
    int presses = 0;
};

// Each press once opened X connections that stayed open: after about 50 presses the X server
// refused every new client, and no application of the desktop could open a window.
TEST_F(RepeatedHotkeysTest, PressesLeaveTheProgramsConnectionsFilesAndThreadsAsTheyWere)
{
    // The first press of each hotkey may make what the program keeps from then on (the overlay's
    // window, the read-aloud's window, a connection to the backend).
    ASSERT_NO_FATAL_FAILURE(readSelectionAloud());
    ASSERT_NO_FATAL_FAILURE(waitUntilTheReadEnds());
    ASSERT_NO_FATAL_FAILURE(findTheOverlay());
    const ProcessHoldings before = holdings();
    const int clientsBefore = serverClients();

    for (int round = 1; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(readSelectionAloud());
        ASSERT_NO_FATAL_FAILURE(lookAndClose());
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilTheReadEnds());

    expectNothingMoreThan(before, clientsBefore);
}

// Dictation by chords the program keeps from the application in front, all day: each press
// holds the keyboard for the program until its key is up and gives it back, and the next press
// is kept again; nothing of a dictation stays behind.
TEST_F(RepeatedHotkeysTest, DictationChordsLeaveTheProgramAsTheyFoundIt)
{
    // The first dictation of each kind may make what the program keeps from then on.
    ASSERT_NO_FATAL_FAILURE(pushToTalk());
    ASSERT_NO_FATAL_FAILURE(dictateHandsFree());
    const ProcessHoldings before = holdings();
    const int clientsBefore = serverClients();
    QList<qint64> resident{residentKiB()};

    for (int round = 0; round < chordRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(round % 2 == 0 ? pushToTalk() : dictateHandsFree());
        if (round + 1 == chordRounds / 2 || round + 1 == chordRounds)
            resident.append(residentKiB());
    }

    // Not one key of the chords reached the terminal: only the dictations' texts.
    EXPECT_EQ(QString::fromUtf8(terminal->input()).remove(dictated).toStdString(), "");
    expectNothingMoreThan(before, clientsBefore);
    EXPECT_LT(resident[2] - resident[1], settledGrowthKiB)
        << "resident KiB after the first dictations, after half the rounds and after all: " << resident[0] << ", "
        << resident[1] << ", " << resident[2];
}

// Over a browser, the press that closes the menu still looks at the page first. The menu holds
// the keyboard then, so the look's keys (the copy, the address bar, the Escapes that leave it)
// would reach the menu instead of the browser: the Escape closed the menu, and the look, finding
// it closed, opened it again. The look sends no key while another window holds the keyboard.
TEST_F(RepeatedHotkeysTest, OverABrowserThePressThatClosesTheMenuLeavesItClosed)
{
    const ParagraphPage page(backend);
    BrowserProcess browser(BrowserProcess::Kind::FirefoxEsr, page.url);
    ASSERT_TRUE(browser.isReady());
    browser.focus();
    const auto looks = [&] { return program.logLines().filter("[ContextDetection] Final context type").size(); };
    const auto shows = [&] { return program.logLines().filter("show() called with context").size(); };
    ASSERT_NO_FATAL_FAILURE(findTheOverlay());
    keys.hold({XK_Super_L, XK_e}, holdMs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return isViewable(x11, overlay) && overlayGrab.isHeld(); }, 20000)) << log();
    const qsizetype looked = looks();
    const qsizetype shown = shows();
    keys.hold({XK_Super_L, XK_e}, holdMs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks() == looked + 1; }, 20000)) << log();
    // The menu fades out once the look has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isViewable(x11, overlay); }, 20000)) << log();
    EXPECT_EQ(shows(), shown) << log();
}

// Super+E held a moment longer than a tap: the hotkey's own grab keeps the keyboard until the
// keys are up, and the menu takes it then. It once gave up after a second and left the menu
// deaf, Down and Escape going to the terminal below while the menu stayed open.
TEST_F(RepeatedHotkeysTest, AHotkeyHeldLongerStillLeavesTheKeysToTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(findTheOverlay());
    keys.hold({XK_Super_L, XK_e}, 1600);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (isViewable(x11, overlay) && overlayGrab.isHeld()) || program.logLines().contains(noKeyboard); },
        20000))
        << log();
    ASSERT_TRUE(overlayGrab.isHeld()) << log();

    // Down moves the selection: the menu's picture changes.
    const QRect frame = frameOnServer(x11, overlay);
    const QImage before = ScreenCapture::settledGrab(frame);
    ASSERT_FALSE(before.isNull());
    keys.hold({XK_Down}, holdMs());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage now = ScreenCapture::settledGrab(frame);
            return !now.isNull() && now != before;
        },
        20000))
        << "the selection stayed where it was";
    keys.hold({XK_Escape}, holdMs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isViewable(x11, overlay) && !overlayGrab.isHeld(); }, 20000)) << log();
    EXPECT_EQ(terminal->input().toHex(' ').toStdString(), "") << log();
    EXPECT_TRUE(terminal->isRunning()) << terminal->howItEnded() << log();
}

} // namespace
