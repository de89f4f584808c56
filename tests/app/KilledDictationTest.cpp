#include <QDir>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "foundation/UserDefaults.h"
#include "models/DictationHistoryItem.h"
#include "platform/XTestInjector.h"
#include "support/FileMode.h"
#include "support/MultipartField.h"
#include "support/PacedMicrophone.h"
#include "support/PulseSource.h"
#include "support/SignedInProgram.h"
#include "support/TextFieldProcess.h"
#include "support/WaveDuration.h"

namespace {

const QString recordingStarted = QStringLiteral("[Dictation] Recording started (mode: handsFree)");
const QString writerStarted = QStringLiteral("[AudioRecorder] Writer started, receiving samples...");
const QString keptPrefix = QStringLiteral("[Dictation] Kept the recording of an unfinished dictation at ");
const QString removedPrefix =
    QStringLiteral("[AudioRecorder] Removed the recording of an unfinished dictation, which holds no readable audio: ");

QStringList startingWith(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found.append(line.mid(prefix.size()));
    return found;
}

// The program run as its user runs it: signed in, dictating with Right Ctrl into another
// application, and killed (SIGKILL, as a crash ends it) in the middle of a dictation, again and
// again. At each start every dictation saved before is still there, and the recording of the
// killed one is kept, with a failed entry of the history that holds it, when it holds sound, and
// removed when it holds nothing readable.
class KilledDictationTest : public SignedInProgramFixture {
protected:
    QString recordingFolder() const { return home.filePath("data/Kelvora/Recording"); }
    QString userFolder() const { return home.filePath("data/Kelvora/Dictations/" + userId); }
    QStringList liveRecordings() const { return QDir(recordingFolder()).entryList({"dictation_*"}, QDir::Files); }

    QStringList keptRecordings() const { return QDir(userFolder()).entryList({"dictation_*"}, QDir::Files); }

    // The history the program saved, newest first.
    QList<DictationHistoryItem> savedItems() const
    {
        const std::optional<QByteArray> stored = UserDefaults(defaultsPath()).data("dictation_history_v1_" + userId);
        return DictationHistoryItem::fromStoredForm(stored.value_or("[]")).value_or(QList<DictationHistoryItem>());
    }
    QList<QUuid> savedIds() const
    {
        QList<QUuid> ids;
        for (const DictationHistoryItem& item : savedItems())
            ids.append(item.id);
        return ids;
    }

    // Starts the program with `microphone` chosen, until it has restored the session.
    void launch(RunningInstance& program, const QString& microphone)
    {
        UserDefaults(defaultsPath()).setString("selectedMicrophoneId", microphone);
        SignedInProgramFixture::launch(program);
    }

    // Right Ctrl, tapped as a person taps it, starts a dictation; the microphone's sound comes in.
    void startDictation(RunningInstance& program)
    {
        const qsizetype before = program.logLines().count(writerStarted);
        keys.hold({XK_Control_R}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.logLines().count(writerStarted) > before; }, 20000))
            << qPrintable(program.logLines().join('\n'));
        ASSERT_TRUE(program.logLines().contains(recordingStarted));
    }

    // What the last killed dictation left was dealt with at this start: a recording that holds
    // sound kept, private, in the user's folder, held by a failed entry put first in `saved`;
    // one that holds none removed.
    void expectLeftoverHandled(RunningInstance& program, const QString& leftover, bool holdsSound,
                               QList<QUuid>& saved)
    {
        const QString& prefix = holdsSound ? keptPrefix : removedPrefix;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !startingWith(program.logLines(), prefix).isEmpty(); }, 20000))
            << qPrintable(program.logLines().join('\n'));
        EXPECT_FALSE(liveRecordings().contains(leftover));
        if (!holdsSound) {
            EXPECT_EQ(startingWith(program.logLines(), prefix), QStringList{leftover});
            return;
        }
        const QStringList kept = startingWith(program.logLines(), prefix);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(QFileInfo(kept[0]).absolutePath(), userFolder());
        EXPECT_EQ(fileMode(kept[0]), 0600);
        QFile file(kept[0]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_GE(wavDurationMs(file.readAll()), 1000) << "the second of sound heard before the kill";
        ASSERT_TRUE(QTest::qWaitFor([&] { return savedIds().size() == saved.size() + 1; }, 20000));
        const DictationHistoryItem entry = savedItems()[0];
        EXPECT_TRUE(entry.isFailed());
        EXPECT_EQ(entry.audioFilePath, QFileInfo(kept[0]).fileName());
        saved.prepend(entry.id);
    }

    XTestInjector keys;
};

} // namespace

TEST_F(KilledDictationTest, EverySavedDictationOutlivesAKillAndTheKilledRecordingIsDealtWithAtTheNextStart)
{
    PacedMicrophone paced;
    ASSERT_TRUE(paced.isReady()) << "the test session's paced microphone";
    const PulseSource usb = PulseSource::sine("kelvora_test_killed_usb", "Killed USB Microphone");
    ASSERT_TRUE(usb.waitUntilListed());
    // A headset's WAV file keeps what was heard until the kill; an M4A file without the index
    // written at its end holds nothing readable.
    const struct Round {
        QString microphone;
        bool leavesSound;
    } rounds[] = {{PacedMicrophone::id, true}, {usb.name(), false}, {PacedMicrophone::id, true}};

    QList<QUuid> saved;
    std::optional<Round> killed;
    QString leftover;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.microphone.toStdString() + " after " + std::to_string(saved.size()) + " dictations");
        RunningInstance program(environment());
        ASSERT_NO_FATAL_FAILURE(launch(program, round.microphone));
        if (killed)
            ASSERT_NO_FATAL_FAILURE(expectLeftoverHandled(program, leftover, killed->leavesSound, saved));
        TextFieldProcess field;
        ASSERT_TRUE(field.isReady());

        // One whole dictation, into the field and into the history.
        ASSERT_NO_FATAL_FAILURE(startDictation(program));
        keys.hold({XK_Control_R}, 150);
        ASSERT_TRUE(field.waitFor([&] { return field.text().contains("This is a dictation"); }))
            << qPrintable(program.logLines().join('\n'));
        ASSERT_TRUE(QTest::qWaitFor([&] { return savedIds().size() == saved.size() + 1; }, 20000));
        saved = savedIds();

        // Another, killed while the microphone is heard.
        ASSERT_NO_FATAL_FAILURE(startDictation(program));
        ASSERT_EQ(liveRecordings().size(), 1);
        leftover = liveRecordings()[0];
        const QString live = recordingFolder() + "/" + leftover;
        if (round.leavesSound)
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(live).size() >= 44 + 16000 * 2; }, 20000));
        program.kill();

        EXPECT_EQ(savedIds(), saved) << "every dictation saved before the kill";
        EXPECT_EQ(liveRecordings(), QStringList{leftover});
        EXPECT_EQ(fileMode(live), 0600);
        EXPECT_EQ(fileMode(recordingFolder()), 0700);
        killed = round;
    }

    RunningInstance program(environment());
    ASSERT_NO_FATAL_FAILURE(launch(program, PacedMicrophone::id));
    ASSERT_NO_FATAL_FAILURE(expectLeftoverHandled(program, leftover, killed->leavesSound, saved));
    EXPECT_EQ(savedIds(), saved);
    const QList<DictationHistoryItem> items = savedItems();
    const qsizetype failed =
        std::count_if(items.cbegin(), items.cend(), [](const DictationHistoryItem& item) { return item.isFailed(); });
    EXPECT_EQ(saved.size() - failed, qsizetype(std::size(rounds)));
    EXPECT_EQ(failed, 2) << "one for each killed recording that held sound";
}

// Killed while the backend holds back the transcript of its upload: at the next start one
// recording of that dictation is left, in the user's folder, held by the dictation's entry in the
// history, so that deleting the entry deletes the recording. With privacy mode on the entry is a
// failed one, to retry; with it off the server kept the transcript, which fills the entry in.
class KilledUploadTest : public KilledDictationTest, public testing::WithParamInterface<bool> {};

TEST_P(KilledUploadTest, AKillDuringTheUploadLeavesOneRecordingThatItsDictationOwns)
{
    const bool privacyMode = GetParam();
    PacedMicrophone paced;
    ASSERT_TRUE(paced.isReady()) << "the test session's paced microphone";
    if (!privacyMode) {
        // Off on the server and here: the server keeps the dictation, the program fetches it back.
        const TaskOutcome<std::optional<QString>> token = finish(auth->accessToken());
        ASSERT_TRUE(token.succeeded() && *token.value);
        ASSERT_EQ(backend.send("PATCH", "/api/profile", R"({"privacyMode":false})",
                               {{"Authorization", "Bearer " + token.value->value().toUtf8()},
                                {"Content-Type", "application/json"}}).status, 200);
        UserDefaults(defaultsPath()).setBool("privacyMode_" + userId, false);
    }
    backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"delayMs", 60000}});

    {
        RunningInstance program(environment());
        ASSERT_NO_FATAL_FAILURE(launch(program, PacedMicrophone::id));
        ASSERT_NO_FATAL_FAILURE(startDictation(program));
        const QString live = recordingFolder() + "/" + liveRecordings().value(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(live).size() >= 44 + 16000 * 2; }, 20000));
        keys.hold({XK_Control_R}, 150);
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journal("/api/dictation").size() == 1; }, 20000))
            << qPrintable(program.logLines().join('\n'));
        program.kill();
    }
    const QString clientId = QString::fromUtf8(
        multipartField(backend.journal("/api/dictation").at(0), "clientId").value_or(""));
    ASSERT_FALSE(clientId.isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1) << "the copy for the history, made before the upload";
    EXPECT_TRUE(savedItems().isEmpty()) << "no transcript arrived";

    RunningInstance program(environment());
    ASSERT_NO_FATAL_FAILURE(launch(program, PacedMicrophone::id));
    ASSERT_TRUE(program.waitForLine("[DictationStore] Kept 1 interrupted dictations as failed"))
        << qPrintable(program.logLines().join('\n'));
    if (!privacyMode) {
        ASSERT_TRUE(program.waitForLine("[DictationStore] No unsynced items to upload"))
            << qPrintable(program.logLines().join('\n'));
    }
    EXPECT_TRUE(liveRecordings().isEmpty());
    const QStringList kept = keptRecordings();
    ASSERT_EQ(kept.size(), 1) << qPrintable(kept.join(' '));
    const QList<DictationHistoryItem> items = savedItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, QUuid::fromString(clientId));
    EXPECT_EQ(items[0].audioFilePath, kept[0]) << "deleting the dictation deletes its recording";
    EXPECT_EQ(items[0].isFailed(), privacyMode);
    EXPECT_EQ(items[0].serverId.has_value(), !privacyMode);
    QFile file(userFolder() + "/" + kept[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_GE(wavDurationMs(file.readAll()), 1000);
}

INSTANTIATE_TEST_SUITE_P(PrivacyMode, KilledUploadTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
