/*
 * Checks how read-aloud state turns into a tray icon, tooltip and menu, and how clicks and menu
 * commands act back on the speech engine. The first tests call static functions that need no
 * engine or tray, comparing their results with tables. The next joins a controller to a fake
 * engine and a fake tray and follows one reading through pause and stop. The last uses the real
 * tray class on an X server, where a small panel made by the test appears after the controller.
 * The controller catches up with the engine through the event loop, so the tests wait for its
 * state before checking what depends on it.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>
#include <cstdlib>

#include "app/StatusBarController.h"
#include "platform/linux/DesktopSystemTray.h"
#include "platform/linux/XcbConnection.h"
#include "services/InstantTTSService.h"
#include "support/FakeReadAloud.h"
#include "support/FakeSystemTray.h"

namespace {

using Status = StatusBarController::Status;
using Action = StatusBarController::Action;
using Item = StatusBarController::MenuItem;

// Flattens a menu to strings so that a whole menu, order and separators included, is compared in
// one step.
QStringList titles(const QList<Item>& items)
{
    QStringList result;
    for (const Item& item : items)
        result.append(item.isSeparator ? QStringLiteral("---") : item.title);
    return result;
}

TEST(StatusBarControllerTest, StatusPrecedenceAndItsIconAndTooltip)
{
    // The rows fix the precedence: error beats loading, and loading beats speaking or paused. With
    // all four flags set the result is Error; with loading and speaking it is Generating. Paused
    // alone still counts as Playing, so the icon does not change on pause.
    const struct {
        bool loading, speaking, paused, error;
        Status status;
        const char* symbol;
        const char* toolTip;
    } cases[] = {
        {false, false, false, false, Status::Idle, "waveform", "Kelvora - Press Super+Shift+E to read selected text"},
        {true, false, false, false, Status::Generating, "arrow.trianglehead.2.clockwise", "Kelvora - Generating audio..."},
        {false, true, false, false, Status::Playing, "speaker.wave.2.fill", "Kelvora - Playing"},
        {false, false, true, false, Status::Playing, "speaker.wave.2.fill", "Kelvora - Playing"},
        {true, true, false, false, Status::Generating, "arrow.trianglehead.2.clockwise", "Kelvora - Generating audio..."},
        {true, true, true, true, Status::Error, "exclamationmark.triangle", "Kelvora - Error occurred"},
    };
    for (const auto& c : cases) {
        const Status status = StatusBarController::statusFor(c.loading, c.speaking, c.paused, c.error);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(StatusBarController::symbolFor(status), c.symbol);
        EXPECT_EQ(StatusBarController::toolTipFor(status), c.toolTip);
    }
}

TEST(StatusBarControllerTest, MenuForEachState)
{
    // Exactly forty characters, the longest text shown whole. The row that adds "k" has forty-one
    // and expects the first forty followed by "...".
    const QString forty = QString("abcdefghij").repeated(4);
    // The text line belongs to Playing alone: the Generating and Error rows pass "x" and expect no
    // such line. Pause, Resume and Stop follow the flags rather than the status, so Error with
    // paused set still offers Resume and Stop.
    const struct {
        Status status;
        bool speaking, paused;
        std::optional<QString> text;
        QStringList titles;
    } cases[] = {
        {Status::Idle, false, false, std::nullopt, {"Kelvora - Ready", "---", "Show App", "---", "Quit"}},
        {Status::Generating, false, false, QString("x"), {"Kelvora - Generating...", "---", "Show App", "---", "Quit"}},
        {Status::Playing, true, false, forty,
         {"Kelvora - Playing", forty, "---", "Pause (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Playing, false, true, forty + "k",
         {"Kelvora - Playing", forty + "...", "---", "Resume (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Playing, true, false, std::nullopt,
         {"Kelvora - Playing", "---", "Pause (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Error, false, true, QString("x"),
         {"Kelvora - Error", "---", "Resume (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(StatusBarController::menuItemsFor(c.status, c.speaking, c.paused, c.text)), c.titles);
}

TEST(StatusBarControllerTest, MenuItemsCarryTheirActions)
{
    // With a text present the order is heading 0, text 1, separator 2, Pause 3, Stop 4, separator
    // 5, Show App 6, separator 7, Quit 8. The indexes below rely on it.
    const QList<Item> items = StatusBarController::menuItemsFor(Status::Playing, true, false, QString("A text"));
    EXPECT_EQ(items.at(0), (Item{"Kelvora - Playing", Action::None}));
    EXPECT_EQ(items.at(1), (Item{"A text", Action::None, false}));
    EXPECT_EQ(items.at(3).action, Action::TogglePlayback);
    EXPECT_EQ(items.at(4).action, Action::StopPlayback);
    EXPECT_EQ(items.at(6).action, Action::ShowApp);
    EXPECT_EQ(items.last(), (Item{"Quit", Action::Quit, true, false, "Ctrl+Q"}));

    // A left click does the first command: pause while reading, else show the window.
    EXPECT_EQ(StatusBarController::leftClickAction(items), Action::TogglePlayback);
    // The idle menu opens with its heading, whose action is None, so the click has to pass over it
    // to reach Show App.
    EXPECT_EQ(StatusBarController::leftClickAction(StatusBarController::menuItemsFor(Status::Idle, false, false, {})),
              Action::ShowApp);
}

} // namespace

namespace {

// The controller follows read-aloud on a later turn of the event loop, and its menu acts on it.
TEST(StatusBarControllerTest, FollowsReadAloudAndItsMenuDrivesIt)
{
    // The engine and the tray are declared before the controller, so they are destroyed after it.
    FakeReadAloud readAloud;
    InstantTTSService& tts = readAloud.engine;
    FakeSystemTray noTray;
    StatusBarController controller(tts, noTray);
    QSignalSpy showApp(&controller, &StatusBarController::showAppRequested);

    tts.speak("A sentence being read aloud right now, longer than forty characters.");
    EXPECT_EQ(controller.status(), Status::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == Status::Playing; }));
    // The cut falls after forty characters, here just behind the "l" of "longer".
    EXPECT_EQ(controller.menuItems().at(1).title, "A sentence being read aloud right now, l...");

    controller.togglePlayback();
    EXPECT_TRUE(tts.isPaused());
    // Pausing reaches the engine at once, but the menu changes later. The status stays Playing
    // throughout, so the changed title is the thing to wait for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.menuItems().at(3).title == "Resume (Super+Shift+Space)"; }));
    controller.stopPlayback();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == Status::Idle; }));
    controller.showApp();
    EXPECT_EQ(showApp.count(), 1);
}

} // namespace

namespace {

// A panel of the XEmbed kind that starts after the program: it takes the tray selection of the
// screen, announces it on the root window as trays do, and sees the items that ask to dock.
class LatePanel {
public:
    LatePanel()
    {
        m_window = xcb_generate_id(m_x.get());
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x.get())).data;
        // A window of one pixel that is never mapped: it exists to own the selection and to
        // receive the dock messages.
        xcb_create_window(m_x.get(), XCB_COPY_FROM_PARENT, m_window, m_x.root(), 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // Each screen has its own tray selection; screen 0 gives _NET_SYSTEM_TRAY_S0.
        const xcb_atom_t selection = m_x.atom(("_NET_SYSTEM_TRAY_S" + std::to_string(m_x.screenNumber())).c_str());
        // Ownership comes before the announcement, because a program that hears the announcement
        // looks up the selection's owner to find where to dock.
        xcb_set_selection_owner(m_x.get(), m_window, selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = m_x.root();
        manager.type = m_x.atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_window;
        // The event goes to the clients that selected structure events on the root window, which
        // is how waiting programs learn of a new tray.
        xcb_send_event(m_x.get(), 0, m_x.root(), XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        m_x.sync();
    }

    // Whether an item has asked to dock since the last look.
    bool dockRequested()
    {
        bool requested = false;
        // Empties the queue even after a match, so the next call reports new requests only. XCB
        // allocates each event with malloc, and the caller frees it.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_x.get())) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // The mask drops the top bit, which marks events sent by another client: 161 becomes
            // 33, a client message. The type is tested first, so the other fields are read only
            // from an event of that layout. Opcode 0 asks to dock.
            requested |= (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                         message->type == m_x.atom("_NET_SYSTEM_TRAY_OPCODE") && message->data.data32[1] == 0;
            std::free(event);
        }
        return requested;
    }

private:
    XcbConnection m_x;
    xcb_window_t m_window = XCB_NONE;
};

TEST(StatusBarControllerTest, TheItemComesWithALateTrayAndALeftClickDoesTheFirstCommand)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    DesktopSystemTray tray;
    // The session must start without a tray, or the late arrival would not be what is tested.
    ASSERT_FALSE(tray.isAvailable());
    FakeReadAloud readAloud;
    InstantTTSService& tts = readAloud.engine;
    StatusBarController controller(tts, tray);
    QSignalSpy showApp(&controller, &StatusBarController::showAppRequested);
    EXPECT_EQ(controller.statusItem(), nullptr);
    // Counts every widget in the process, so one left behind by another test would fail it too.
    EXPECT_TRUE(QApplication::allWidgets().isEmpty()) << "without a tray, no menu is made";

    LatePanel panel;
    // Waiting runs Qt's event loop, which lets the tray notice the announcement, while the panel
    // polls its own connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.dockRequested(); }));
    ASSERT_NE(controller.statusItem(), nullptr);
    EXPECT_TRUE(tray.isAvailable());
    EXPECT_EQ(controller.statusItem()->toolTip(), "Kelvora - Press Super+Shift+E to read selected text");
    // Fetches the item and its menu afresh on each call, so a replaced menu is read as well.
    const auto menuTitles = [&] {
        QStringList shown;
        for (const QAction* action : controller.statusItem()->contextMenu()->actions())
            shown.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return shown;
    };
    ASSERT_NE(controller.statusItem()->contextMenu(), nullptr);
    EXPECT_EQ(menuTitles(), titles(controller.menuItems()));

    // Emitting the signal stands in for a real click. Nothing is being read, so the first command
    // is Show App.
    emit controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(showApp.count(), 1);
    tts.speak("Read while the panel shows us.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == Status::Playing; }));
    EXPECT_TRUE(menuTitles().contains("Stop")) << "the tray's menu follows read-aloud";
    emit controller.statusItem()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(tts.isPaused());
    // Context is the request for the menu, not a left click. If it toggled playback, the paused
    // engine would resume and the next check would fail.
    emit controller.statusItem()->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(tts.isPaused());
    EXPECT_EQ(showApp.count(), 1);
    tts.stop();
}

} // namespace
