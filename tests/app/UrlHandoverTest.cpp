#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <csignal>

#include "app/AppDelegate.h"
#include "app/NotificationNames.h"
#include "foundation/NotificationCenter.h"
#include "platform/linux/DBusInstanceHandover.h"
#include "support/NotificationRecorder.h"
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
    AppDelegate delegate{desktop.desktop(), center};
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
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVORA_REPORT_FIRST_FRAME", "1");
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QSignalSpy output(&process, &QProcess::readyReadStandardOutput);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(KELVORA_BINARY, {"kelvora://read/abc123"});
    while (!process.readAllStandardOutput().contains("first-frame") && finished.isEmpty())
        ASSERT_TRUE(output.wait(20000)) << "no first frame";
    ASSERT_TRUE(finished.isEmpty()) << process.readAllStandardError().toStdString();

    ::kill(pid_t(process.processId()), SIGTERM);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The termination steps ran once, hotkeys first. Start-up also stops the shortcut monitor (to
    // start it afresh), so only a stop after the hotkeys' release is the termination's.
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n');
    EXPECT_EQ(lines.count("[Hotkey] Unregistered all hotkeys"), 1) << qPrintable(lines.join(u'\n'));
    const qsizetype hotkeys = lines.indexOf("[Hotkey] Unregistered all hotkeys");
    EXPECT_EQ(lines.mid(hotkeys).count("[Shortcuts] Stopped monitoring"), 1) << qPrintable(lines.join(u'\n'));
}

} // namespace
