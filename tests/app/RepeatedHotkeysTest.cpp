#include <QTest>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "support/ProcessHoldings.h"
#include "support/ScreenCapture.h"
#include "support/ProcessWindows.h"
#include "support/SignedInProgram.h"
#include "support/TerminalJob.h"

namespace {

// Each round reads the selection aloud, then opens the overlay, which Escape closes: with the
// first presses, about 100 presses of the hotkeys in all.
constexpr int rounds = 50;
const QString readEnd = QStringLiteral("[InstantTTS] All chunks finished");
const QString noKeyboard = QStringLiteral("[Overlay] Could not take the keyboard; the menu answers the pointer only");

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
        ASSERT_NO_FATAL_FAILURE(launch(program));
        ASSERT_TRUE(program.waitForLine("[Hotkey] Cmd+E: registered")) << log();
        pid = program.process.processId();
        // Started after the program, the terminal is the window on top, in front.
        terminal.emplace(QStringLiteral("xterm"));
        ASSERT_TRUE(terminal->isReady());
        terminal->focus();
        ASSERT_TRUE(terminal->selectWord());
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

    int serverClients() const { return int(ProcessHoldings::xClientProcesses(x11).size()); }

    RunningInstance program{environment()};
    qint64 pid = 0;
    std::optional<TerminalJob> terminal;
    XcbConnection x11;
    XTestInjector keys;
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
    const ProcessHoldings before = ProcessHoldings::of(pid, x11);
    const int clientsBefore = serverClients();

    for (int round = 1; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(readSelectionAloud());
        ASSERT_NO_FATAL_FAILURE(lookAndClose());
    }
    ASSERT_NO_FATAL_FAILURE(waitUntilTheReadEnds());

    // What the first presses made may have been let go meanwhile (idle threads of a pool, a
    // connection kept alive): nothing may be more than before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessHoldings::of(pid, x11).noMoreThan(before); }, 20000))
        << "before: " << before << "\nafter: " << ProcessHoldings::of(pid, x11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverClients() <= clientsBefore; }, 20000))
        << clientsBefore << " clients of the X server before, " << serverClients() << " after";
    const XcbConnection newcomer;
    EXPECT_TRUE(newcomer.isValid()) << "a new application connects to the X server";
    EXPECT_TRUE(program.isRunning());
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
    EXPECT_TRUE(terminal->isRunning());
}

} // namespace
