#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "platform/XTestInjector.h"
#include "services/KeyboardShortcutService.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/RunningInstance.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchMount.h"

namespace {

const QString hudWindow = QStringLiteral("Kelvora HUD");

// The texts the HUD shows, as a screen reader reads them; none while it is hidden.
QStringList hudTexts(const QString& address, qint64 pid)
{
    QStringList texts;
    for (const AccessibleNode& node : walkAccessibleTree(address, pid, hudWindow).value_or(QList<AccessibleNode>())) {
        if (node.role == QLatin1String("label"))
            texts.append(node.name);
    }
    return texts;
}

// The real program, its data folder on a disk of its own: when that disk is full, and then
// read-only, Right Ctrl tapped as a person taps it shows the HUD's error pill with the reason
// the recording could not start, which goes away by itself, and leaves no recording behind.
TEST(DictationStartFailureTest, AFullOrReadOnlyDataFolderShowsWhyTheDictationDidNotStart)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    // The keys are the program's alone (see KilledDictationTest).
    KeyboardShortcutService::shared().stopMonitoring();
    ScratchMount disk(1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.error().toStdString();
    // The bus turns accessibility on for the programs this process starts, until the test ends.
    const ScopedEnvironmentVariable accessibility("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    const AccessibilityBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the accessibility bus did not start";
    QTemporaryDir config;
    QProcessEnvironment environment;
    environment.insert("XDG_DATA_HOME", disk.path());
    environment.insert("XDG_CONFIG_HOME", config.path());
    // Nothing leaves the machine: no service answers there.
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        environment.insert(service, "http://127.0.0.1:9");
    RunningInstance program(environment);
    ASSERT_TRUE(program.start());
    const qint64 pid = program.process.processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return walkAccessibleTree(bus.address(), pid).has_value(); }, 20000))
        << "the program is not on the accessibility bus";
    XTestInjector keys;

    const struct {
        const char* trouble;
        std::function<bool()> cause;
        QString reason;
    } rounds[] = {
        {"a full disk", [&] { return disk.fill(); }, QStringLiteral("No space left on device")},
        {"a read-only disk", [&] { return disk.setReadOnly(true); }, QStringLiteral("Read-only file system")},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.trouble);
        ASSERT_TRUE(round.cause());
        const QString logged =
            QStringLiteral("[Dictation] Failed to start: WriterError(reason: \"%1\")").arg(round.reason);
        // The user tries again once the pill has gone, and is told again.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            keys.hold({XK_Control_R}, 150);
            QStringList shown;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return (shown = hudTexts(bus.address(), pid)).contains(round.reason); }, 20000))
                << qPrintable(shown.join(u'\n')) << '\n' << qPrintable(program.logLines().join(u'\n'));
            EXPECT_TRUE(shown.contains(QStringLiteral("Something went wrong"))) << qPrintable(shown.join(u'\n'));
            // The pill goes by itself a few seconds later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return hudTexts(bus.address(), pid).isEmpty(); }, 20000));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.logLines().count(logged) == 2; }))
            << qPrintable(program.logLines().join(u'\n'));
        EXPECT_EQ(QDir(disk.filePath("Kelvora/Recording")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    EXPECT_TRUE(program.isRunning());
}

} // namespace
