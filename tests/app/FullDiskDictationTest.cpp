#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "platform/XTestInjector.h"
#include "support/AccessibilityBus.h"
#include "support/AccessibleTree.h"
#include "support/MultipartField.h"
#include "support/PacedMicrophone.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchMount.h"
#include "support/SignedInProgram.h"
#include "support/TextFieldProcess.h"
#include "support/WaveDuration.h"

namespace {

// The texts the HUD shows, as a screen reader reads them; none while it is hidden.
QStringList hudTexts(const QString& address, qint64 pid)
{
    QStringList texts;
    const auto nodes = walkAccessibleTree(address, pid, QStringLiteral("Kelvora HUD"));
    for (const AccessibleNode& node : nodes.value_or(QList<AccessibleNode>())) {
        if (node.role == QLatin1String("label"))
            texts.append(node.name);
    }
    return texts;
}

// The program as its user runs it, its data folder on a small disk of its own that fills up
// while the user dictates into another application.
class FullDiskDictationTest : public SignedInProgramFixture {};

} // namespace

// The disk fills a second into the dictation: what the user says from then on is kept in
// memory, the whole of it is transcribed and pasted, and the HUD says the recording could not
// be kept; nothing of it is left on the full disk.
TEST_F(FullDiskDictationTest, SpeechWhileTheDiskFillsIsTranscribedWholeAndTheHudSaysItWasNotKept)
{
    PacedMicrophone microphone;
    ASSERT_TRUE(microphone.isReady()) << "the test session's paced microphone";
    ScratchMount disk(3 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.error().toStdString();
    const ScopedEnvironmentVariable accessibility("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    const AccessibilityBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "the accessibility bus did not start";
    UserDefaults(defaultsPath()).setString("selectedMicrophoneId", PacedMicrophone::id);
    QProcessEnvironment onSmallDisk = environment();
    onSmallDisk.insert("XDG_DATA_HOME", disk.path());
    RunningInstance program(onSmallDisk);
    ASSERT_NO_FATAL_FAILURE(launch(program));
    const qint64 pid = program.process.processId();
    TextFieldProcess field;
    ASSERT_TRUE(field.isReady());
    XTestInjector keys;
    const QDir recordingFolder(disk.filePath("Kelvora/Recording"));
    const auto recordedBytes = [&] {
        const QFileInfoList live = recordingFolder.entryInfoList({"dictation_*.wav"}, QDir::Files);
        return live.isEmpty() ? 0 : live.first().size();
    };

    QElapsedTimer wall;
    keys.hold({XK_Control_R}, 150);
    wall.start();
    ASSERT_TRUE(program.waitForLine("[Dictation] Recording started (mode: handsFree)"))
        << qPrintable(program.logLines().join('\n'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordedBytes() >= 44 + PacedMicrophone::recordedRate * 2; }, 20000));
    // What reached the disk, and when it filled: the rest is what the microphone gives after.
    const qint64 onDiskMs = (recordedBytes() - 44) * 1000 / (PacedMicrophone::recordedRate * 2);
    const qint64 filledAt = wall.elapsed();
    ASSERT_TRUE(disk.fill());
    ASSERT_TRUE(program.waitForLine(
        "[AudioRecorder] The disk refused the recording (No space left on device); it goes on in memory"))
        << qPrintable(program.logLines().join('\n'));
    // The user speaks on, three and a half seconds in all, and taps Right Ctrl again.
    QTest::qWait(int(std::max<qint64>(0, 3500 - wall.elapsed())));
    keys.hold({XK_Control_R}, 150);
    const qint64 spokenMs = wall.elapsed();

    const QString notKept =
        QStringLiteral("Transcribed, but the recording could not be kept on disk: No space left on device");
    QStringList shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (shown = hudTexts(bus.address(), pid)).contains(notKept); }, 20000))
        << qPrintable(shown.join('\n')) << '\n' << qPrintable(program.logLines().join('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Recording not kept"))) << qPrintable(shown.join('\n'));
    EXPECT_FALSE(shown.contains(QStringLiteral("Something went wrong"))) << qPrintable(shown.join('\n'));
    ASSERT_TRUE(field.waitFor([&] { return field.text().contains("This is a dictation"); }))
        << qPrintable(program.logLines().join('\n'));

    ASSERT_EQ(backend.journal("/api/dictation").size(), 1);
    const QByteArray audio = multipartFile(backend.journal("/api/dictation").at(0), "audio").value_or("");
    EXPECT_NEAR(double(wavDurationMs(audio)), double(onDiskMs + spokenMs - filledAt), 150.0)
        << "the whole of what was said";
    EXPECT_EQ(recordingFolder.entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(disk.filePath("Kelvora/Dictations/" + userId)).entryList(QDir::Files | QDir::Hidden),
              QStringList());
}
