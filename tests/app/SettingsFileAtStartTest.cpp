#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "support/FakeNotificationServer.h"
#include "support/FileOnDisk.h"
#include "support/RunningInstance.h"
#include "support/ScratchMount.h"

namespace {

void write(const QString& path, const QByteArray& bytes)
{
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

} // namespace
