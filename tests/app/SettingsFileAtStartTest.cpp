#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "platform/XTestInjector.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/FakeNotificationServer.h"
#include "support/FileOnDisk.h"
#include "support/FilesHolding.h"
#include "support/PixelMeasure.h"
#include "support/ProcessWindows.h"
#include "support/RunningInstance.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchMount.h"
#include "support/ScreenCapture.h"

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The user's settings: a dark theme, and shortcuts of an older schema, which the start replaces
// (and so writes the file).
const QByteArray darkSettings = R"({
    "keyboardShortcutsVersion": {"type": "integer", "value": "3"},
    "themeMode": {"type": "string", "value": "dark"}
})";

struct StartCase {
    const char* name;
    QByteArray settingsFile;
    QByteArray lastGood; // empty: there is none
    bool fullDisk;
    const char* summary;
    const char* logLine; // how the log line begins; %1 is the settings folder
};

const StartCase startCases[] = {
    {"a settings file an older version emptied on a full disk", "", darkSettings, false,
     "Kelvora restored your settings", "[AppSettings] The settings file %1/defaults.json was not valid JSON"},
    {"a full settings disk", darkSettings, {}, true, "Kelvora cannot save your changes",
     "[Storage] Cannot save in %1: No space left on device"},
};

// The real program, started on a settings folder in trouble, tells the user through the
// desktop's notification server and goes on with the user's settings.
TEST(SettingsFileAtStartTest, TheProgramStartsWithTheUsersSettingsAndTellsOfTheTrouble)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the test session's D-Bus";
    for (const StartCase& c : startCases) {
        SCOPED_TRACE(c.name);
        ScratchMount disk(1024 * 1024);
        if (!disk.isMounted())
            GTEST_SKIP() << disk.error().toStdString();
        const QString folder = disk.filePath(QStringLiteral("Kelvora"));
        const QString path = folder + QStringLiteral("/defaults.json");
        ASSERT_TRUE(QDir().mkpath(folder));
        write(path, c.settingsFile);
        if (!c.lastGood.isEmpty())
            write(path + QStringLiteral(".last-good"), c.lastGood);
        if (c.fullDisk) {
            ASSERT_TRUE(disk.fill());
        }

        FakeNotificationServer server;
        ASSERT_TRUE(server.isRunning());
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), disk.path());
        RunningInstance instance(environment);
        ASSERT_TRUE(instance.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.isEmpty(); }));

        EXPECT_EQ(server.shown.size(), 1);
        EXPECT_EQ(server.shown.first().summary, c.summary);
        EXPECT_TRUE(server.shown.first().body.contains(folder)) << server.shown.first().body.toStdString();
        // The log line came before the notice, but its pipe may be read later.
        const QString expected = u'\n' + QString::fromLatin1(c.logLine).arg(folder);
        const auto log = [&] { return u'\n' + instance.logLines().join(u'\n'); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return log().contains(expected); })) << log().toStdString();
        if (c.fullDisk) {
            EXPECT_EQ(fileContents(path), c.settingsFile);
        }
        EXPECT_EQ(UserDefaults(path).string(QStringLiteral("themeMode")), QStringLiteral("dark"));
    }
}

// What the program shows, as a screen reader reads it: its labels.
QList<AccessibleNode> labelNodes(const QString& address, qint64 pid)
{
    QList<AccessibleNode> labels = walkAccessibleTree(address, pid).value_or(QList<AccessibleNode>());
    labels.removeIf([](const AccessibleNode& node) { return node.role != QLatin1String("label"); });
    return labels;
}

QStringList labelsShown(const QString& address, qint64 pid)
{
    QStringList names;
    for (const AccessibleNode& node : labelNodes(address, pid))
        names.append(node.name);
    return names;
}

// The program's shown alert: its top-level window of the dialog type.
xcb_window_t shownAlert(const XcbConnection& x, qint64 pid)
{
    const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialog = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    for (xcb_window_t window : topLevelWindowsOf(x, pid)) {
        const QByteArray types = x.property(window, type, XCB_ATOM_ATOM);
        if (isViewable(x, window) && types.size() >= 4 && *reinterpret_cast<const xcb_atom_t*>(types.constData()) == dialog)
            return window;
    }
    return XCB_NONE;
}

// The test session's bus has no notification server: the desktop shows nothing, so the real
// program tells of the settings file it could not read in an alert of its own, dark as the
// restored settings ask, with the whole path of the file it kept aside; Return closes it, and
// the program goes on with the settings it restored.
TEST(SettingsFileAtStartTest, WithoutANotificationServerTheProgramTellsItself)
{
    if (!QDBusConnection::sessionBus().isConnected() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's D-Bus and X server";
    const ScopedEnvironmentVariable accessibility("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    const AccessibilityBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the accessibility bus did not start";
    QTemporaryDir home;
    // A long home folder's name: the path of the kept file is wider than a line of the alert.
    const QString config = home.filePath(QStringLiteral("home/margaret.hamilton-lovelace/.config"));
    const QString path = config + QStringLiteral("/Kelvora/defaults.json");
    write(path, "{\"themeMode\": {\"type\": \"str");
    write(path + QStringLiteral(".last-good"), darkSettings);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        environment.insert(service, "http://127.0.0.1:9");
    RunningInstance program(environment);
    ASSERT_TRUE(program.start());
    const qint64 pid = program.process.processId();

    const QString title = QStringLiteral("Kelvora restored your settings");
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = labelsShown(bus.address(), pid)).contains(title); }, 20000))
        << qPrintable(shown.join(u'\n')) << '\n' << qPrintable(program.logLines().join(u'\n'));
    EXPECT_EQ(shown.count(title), 1);
    EXPECT_EQ(shown.filter(QStringLiteral("could not be read. Kelvora started from the copy it kept")).size(), 1)
        << qPrintable(shown.join(u'\n'));
    EXPECT_EQ(program.logLines().filter(QStringLiteral("[Notification] Failed to send: ")).size(), 1);

    const QStringList kept = QDir(QFileInfo(path).path()).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    const QString keptPath = QFileInfo(path).path() + u'/' + kept.first();
    const QList<AccessibleNode> labels = labelNodes(bus.address(), pid);
    const auto notice = std::find_if(labels.cbegin(), labels.cend(),
                                     [](const AccessibleNode& node) { return node.name.contains(u"could not be read."); });
    ASSERT_NE(notice, labels.cend());
    EXPECT_TRUE(notice->name.contains(keptPath)) << "the path of the kept file, whole: " << qPrintable(notice->name);

    const XcbConnection x;
    xcb_window_t alert = XCB_NONE;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = shownAlert(x, pid)) != XCB_NONE; }, 10000));
    const QRect frame = frameOnServer(x, alert);
    const QImage shot = ScreenCapture::steadyGrab(frame);
    ASSERT_FALSE(shot.isNull());
    ScreenCapture::keep(shot, QStringLiteral("settings-restored-alert-dark"));
    const QColor surface = PixelMeasure::dominant(shot, shot.rect());
    EXPECT_LT(PixelMeasure::luminance(surface), 0.05) << "a dark box, as the restored settings ask: " << qPrintable(surface.name());
    // Qt 6.4 tells where a widget is on the screen, whatever coordinates are asked for.
    const QRect text = notice->extents.translated(-frame.topLeft());
    EXPECT_TRUE(shot.rect().contains(text)) << "the notice lies whole in its box: " << text.x() << "," << text.y() << " "
                                            << text.width() << "x" << text.height() << " in " << frame.width() << "x"
                                            << frame.height();
    const QColor ink = PixelMeasure::glyphColour(shot, text, surface);
    EXPECT_GE(PixelMeasure::contrast(ink, surface), 4.5) << qPrintable(ink.name()) << " on " << qPrintable(surface.name());

    XTestInjector keys;
    keys.hold({XK_Return}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !labelsShown(bus.address(), pid).contains(title); }, 20000));
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(UserDefaults(path).string(QStringLiteral("themeMode")), QStringLiteral("dark"));
}

// The saves a kill cut short left their temporary files, a whole dictation history among them:
// the real program removes them at start, those of earlier versions too, and keeps a copy someone
// named with a word. The copy of the settings follows the save the start made (its new
// shortcuts) rather than staying what the start read.
TEST(SettingsFileAtStartTest, TheProgramRemovesWhatKilledSavesLeftAndItsCopyFollowsItsSaves)
{
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config/Kelvora"));
    const QString data = home.filePath(QStringLiteral("data/Kelvora"));
    const QString path = config + QStringLiteral("/defaults.json");
    const QString transcript = QStringLiteral("Remind me to water the ficus on Thursday");
    const QByteArray withHistory = R"({"dictation_history_v1": {"type": "data", "value": ")"
                                   + (R"([{"rawTranscript": ")" + transcript.toUtf8() + R"("}])").toBase64() + "\"}}";
    write(path, darkSettings);
    write(config + QStringLiteral("/defaults.json.backup"), darkSettings);
    const QStringList leftovers = {config + QStringLiteral("/defaults.json.Qm3xZ8"),
                                   config + QStringLiteral("/defaults.json.saving-Ab12Cd"),
                                   data + QStringLiteral("/notes_index.json.saving-Zz09aB"),
                                   data + QStringLiteral("/notes/6F9619FF.json.k3LmN0"),
                                   data + QStringLiteral("/digests/D1.json.saving-00x0Y0")};
    for (const QString& leftover : leftovers)
        write(leftover, withHistory);
    ASSERT_EQ(filesHolding(transcript, {home.path()}).size(), leftovers.size());

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QByteArray saved;
    {
        RunningInstance instance(environment);
        ASSERT_TRUE(instance.start());
        EXPECT_EQ(filesHolding(transcript, {home.path()}), QStringList());
        EXPECT_TRUE(instance.logLines().contains(QStringLiteral("[Storage] Removed 5 files of saves cut short")))
            << instance.logLines().join(u'\n').toStdString();
        EXPECT_EQ(fileContents(config + QStringLiteral("/defaults.json.backup")), darkSettings);
        ::kill(pid_t(instance.process.processId()), SIGTERM);
        ASSERT_TRUE(instance.finished.wait(20000));
        saved = fileContents(path);
    }
    // The start saved new shortcuts; the copy is that save.
    EXPECT_EQ(fileContents(path + QStringLiteral(".last-good")), saved);
    EXPECT_NE(UserDefaults(path).integer(QStringLiteral("keyboardShortcutsVersion")), 3);
}

} // namespace
