#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>

#include "BuildOutputs.h"
#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "platform/linux/DBusInstanceHandover.h"
#include "platform/linux/XcbConnection.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "support/NotificationRecorder.h"
#include "support/ProcessWindows.h"
#include "services/APIService.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/RunningInstance.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SignedInProgram.h"
#include "support/TestDesktop.h"

namespace {

// A second process started with `arguments`, run to its end while this process keeps serving
// the bus (the second process calls back into it).
int runSecondProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

void run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished();
}

class UrlHandoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's D-Bus";
        ASSERT_TRUE(handover.claim());
        QObject::connect(&handover, &InstanceHandover::urlsReceived, &delegate, &AppDelegate::openURLs);
    }

    QStringList contentIds() const
    {
        QStringList ids;
        for (const QVariantMap& post : loadContent.posts) {
            EXPECT_EQ(post.keys(), QStringList{"contentId"});
            ids.append(post.value("contentId").toString());
        }
        return ids;
    }

    NotificationCenter center;
    TestDesktop desktop;
    // Addresses reach no service: the delegate gets none.
    AppDelegate delegate{desktop.desktop(), center, AppServices{}};
    DBusInstanceHandover handover;
    NotificationRecorder loadContent{center, NotificationName::loadContent};
};

TEST_F(UrlHandoverTest, SecondProcessHandsItsAddressesToTheRunningOneInOrder)
{
    const QStringList urls{
        "kelvora://read/abc123", "kelvora://read", "kelvora://read/", "kelvora://other/x", "https://read/x",
        "Kelvora://read/capital", "kelvora://READ/upper", "kelvora://read/abc/def", "kelvora://read/a%20b",
    };
    EXPECT_EQ(runSecondProcess(KELVORA_BINARY, urls), 0);
    EXPECT_EQ(contentIds(), QStringList({"abc123", "abc", "a b"}));
}

TEST_F(UrlHandoverTest, HostileAddressesAreIgnoredWithoutHarm)
{
    const QString huge = "kelvora://read/" + QString(100 * 1024, 'x');
    // The shell passes bytes that are not UTF-8 untouched.
    const QString script = QStringLiteral(R"sh("$0" "$(printf 'kelvora://read/\377\376')" "$1" kelvora://read/after)sh");
    EXPECT_EQ(runSecondProcess("/bin/sh", {"-c", script, KELVORA_BINARY, huge}), 0);
    EXPECT_EQ(contentIds(), QStringList({"after"}));
}

TEST(StandaloneInstanceTest, StartsOnItsOwnAndQuitsCleanlyOnSigterm)
{
    RunningInstance instance;
    ASSERT_TRUE(instance.start({"kelvora://read/abc123"}));

    ::kill(pid_t(instance.process.processId()), SIGTERM);
    ASSERT_TRUE(instance.finished.wait(20000));
    EXPECT_EQ(instance.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(instance.process.exitCode(), 0);
    // The termination steps ran once, hotkeys first. Start-up also stops the shortcut monitor (to
    // start it afresh), so only a stop after the hotkeys' release is the termination's.
    const QStringList lines = instance.logLines();
    EXPECT_EQ(lines.count("[Hotkey] Unregistered all hotkeys"), 1) << qPrintable(lines.join(u'\n'));
    const qsizetype hotkeys = lines.indexOf("[Hotkey] Unregistered all hotkeys");
    EXPECT_EQ(lines.mid(hotkeys).count("[Shortcuts] Stopped monitoring"), 1) << qPrintable(lines.join(u'\n'));
}

// What a window manager sends when the user clicks a window's close button.
void closeThroughWindowManager(const XcbConnection& x, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom("WM_PROTOCOLS");
    message.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    x.sync();
}

// Whether another program can take Super+Shift+E now.
bool readHotkeyIsFree()
{
    XcbHotkeyRegistrar otherProgram;
    return otherProgram.install() && otherProgram.registerHotkey(1, Qt::Key_E, HotkeyRegistrar::Super | HotkeyRegistrar::Shift);
}

// The program running with its main window on screen, as a user sees it. Closing the window may
// destroy it, and showing it again make a new one, so it is looked up afresh each time.
class ShownWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the test session's X server and D-Bus";
        ASSERT_TRUE(instance.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(); }));
    }

    bool isShown()
    {
        // The program's main window: its window titled with the program's name.
        window = shownWindowTitled(x, instance.process.processId(), QStringLiteral("Kelvora"));
        return window != XCB_NONE;
    }

    ::testing::AssertionResult closeWindow()
    {
        closeThroughWindowManager(x, window);
        if (!QTest::qWaitFor([&] { return !isShown(); }))
            return ::testing::AssertionFailure() << "the window stayed on screen";
        return ::testing::AssertionSuccess();
    }

    RunningInstance instance;
    const XcbConnection x;
    xcb_window_t window = XCB_NONE;
};

TEST_F(ShownWindowTest, ClosingTheWindowKeepsItRunningUntilCtrlQ)
{
    EXPECT_FALSE(readHotkeyIsFree());

    ASSERT_TRUE(closeWindow());
    // A quit would have followed the close on the same turn; a round trip to the program proves
    // it is still serving.
    EXPECT_EQ(runSecondProcess(KELVORA_BINARY, {}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(); }));
    EXPECT_TRUE(instance.isRunning());
    EXPECT_FALSE(readHotkeyIsFree());

    run("xdotool", {"windowfocus", "--sync", QString::number(window)});
    run("xdotool", {"keydown", "ctrl+q", "sleep", "0.15", "keyup", "ctrl+q"});
    ASSERT_TRUE(instance.finished.wait(20000));
    EXPECT_EQ(instance.process.exitCode(), 0);
    EXPECT_TRUE(instance.logLines().contains("[Hotkey] Unregistered all hotkeys"));
    EXPECT_TRUE(readHotkeyIsFree());
}

TEST_F(ShownWindowTest, ALatePanelGetsTheTrayItemWhoseClickShowsTheWindow)
{
    ASSERT_TRUE(closeWindow());

    QProcess panel;
    panel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    panel.start(KELVORA_FAKE_PANEL_BINARY);
    QByteArray said;
    // Items register under their bus connection; this test's own process may show one as well.
    QDBusConnectionInterface& bus = *QDBusConnection::sessionBus().interface();
    QStringList items;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += panel.readAllStandardOutput();
        items.clear();
        for (const QByteArray& line : said.split('\n')) {
            const QString name = QString::fromUtf8(line.mid(11));
            if (line.startsWith("registered ") && bus.servicePid(name).value() == instance.process.processId())
                items.append(name);
        }
        return !items.isEmpty();
    }, 10000)) << said.toStdString();
    EXPECT_EQ(items.size(), 1);
    panel.write("activate " + items.first().toUtf8() + "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(); }));
    EXPECT_TRUE(instance.isRunning());
    panel.closeWriteChannel();
    EXPECT_TRUE(panel.waitForFinished());
}

// The signed-in program and a library of more items than its lists load at first (the newest
// first), its windows read as a screen reader reads them; the addresses come from a second
// process, as from a link clicked in another program.
class ReadAddressTest : public SignedInProgramFixture {
protected:
    static constexpr int libraryItems = 130;

    void SetUp() override
    {
        SignedInProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_FALSE(bus.address().isEmpty()) << "the accessibility bus did not start";
        APIService api(network, *auth, backend.baseUrl());
        for (int i = 1; i <= libraryItems; ++i) {
            const TaskOutcome<ContentItem> saved = finish(api.saveTextContent(
                QStringLiteral("Letter number %1 tells of the tides along the coast.").arg(i),
                QStringLiteral("Letter %1").arg(i), QStringLiteral("text"), std::nullopt));
            ASSERT_TRUE(saved.succeeded());
            ids.append(saved.value->id);
        }
    }

    std::string log() { return program.logLines().join('\n').toStdString(); }
    // Hands `address` to the running program, as a click on a link does.
    void open(const QString& address)
    {
        QProcess second;
        second.start(KELVORA_BINARY, {address});
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second.exitCode(), 0);
    }
    // Whether a window of the program shows, within twenty seconds, an object of `role` named
    // `text` or holding it: the reader's paragraphs, its error's message.
    bool shows(const QString& role, const QString& text)
    {
        return QTest::qWaitFor([&] {
            for (const AccessibleNode& node :
                 walkAccessibleTree(bus.address(), program.process.processId()).value_or(QList<AccessibleNode>())) {
                if (node.role == role && (node.name == text || node.text.contains(text)))
                    return true;
            }
            return false;
        }, 20000);
    }
    bool readerShows(const QString& paragraph) { return shows("paragraph", paragraph); }

    const ScopedEnvironmentVariable accessibility{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
    const AccessibilityBus bus;
    RunningInstance program{environment()};
    // Oldest first: the first lies beyond every page the program loads on its own.
    QStringList ids;
};

TEST_F(ReadAddressTest, AReadAddressOpensThatItemInTheReader)
{
    ASSERT_NO_FATAL_FAILURE(launch(program));
    ASSERT_NO_FATAL_FAILURE(open("kelvora://read/" + ids.first()));
    EXPECT_TRUE(readerShows("Letter number 1 tells of the tides along the coast.")) << log();
    EXPECT_TRUE(program.logLines().contains("[FocusReader] Showing: Letter 1")) << log();

    // The newest, which the library has listed already.
    ASSERT_NO_FATAL_FAILURE(open("kelvora://read/" + ids.last()));
    EXPECT_TRUE(readerShows(QStringLiteral("Letter number %1 tells of the tides along the coast.").arg(libraryItems))) << log();
}

TEST_F(ReadAddressTest, AnUnknownIdSaysSoInTheReader)
{
    ASSERT_NO_FATAL_FAILURE(launch(program));
    ASSERT_NO_FATAL_FAILURE(open("kelvora://read/no-such-item"));
    EXPECT_TRUE(shows("paragraph", "Couldn't find this item in your library")) << log();
}

// The address the program is started with, before it has restored the session.
TEST_F(ReadAddressTest, TheAddressTheProgramStartsWithOpensTheItem)
{
    ASSERT_NO_FATAL_FAILURE(launch(program, {"kelvora://read/" + ids.first()}));
    EXPECT_TRUE(readerShows("Letter number 1 tells of the tides along the coast.")) << log();
}

} // namespace
