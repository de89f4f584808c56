#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "foundation/Files.h"
#include "models/DictationMode.h"
#include "platform/linux/M4aFileWriter.h"
#include "platform/linux/WavFileWriter.h"
#include "services/AccessibilityService.h"
#include "services/AudioRecorderService.h"
#include "services/DictationService.h"
#include "services/KeyboardShortcutService.h"
#include "platform/linux/FileManagerRevealer.h"
#include "views/DictationHistoryRow.h"
#include "views/DictationHistoryView.h"
#include "views/DictationStatsHeader.h"
#include "support/DictationStoreFixture.h"
#include "support/FakeMicrophonePermission.h"
#include "support/FakeOutputMute.h"
#include "support/FakeSoundPlayer.h"
#include "support/FakeUrlOpener.h"
#include "support/FileMode.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/MultipartField.h"
#include "support/PulseSource.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchMount.h"
#include "support/WaveDuration.h"

namespace {

using Kind = DictationService::State::Kind;
using Mode = DictationService::RecordingMode;

// `seconds` of a 440 Hz tone at `rate`, at half of full scale.
std::vector<float> tone(double seconds, int rate)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * float(std::sin(2 * M_PI * 440 * double(i) / rate));
    return samples;
}

// The same as 16-bit samples, in bytes.
QByteArray pcm16(const std::vector<float>& samples)
{
    QByteArray bytes;
    for (float sample : samples) {
        const qint16 value = qint16(sample * 32767);
        bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    return bytes;
}

QByteArray float32(const std::vector<float>& samples)
{
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(float)));
}

// The dictation state machine of a signed-in user: the real recorder on the test session's
// sine-wave microphone, the real history store and uploads to the local backend, time on a
// virtual clock; the paste, the sounds, the mute switch and the chat site are faked.
class DictationServiceTest : public DictationStoreFixture {
protected:
    void SetUp() override
    {
        DictationStoreFixture::SetUp();
        userId = signIn();
        createStore();
        local.settings.setCustomVocabulary({"Kelvora"});
        uploadThrough(*api);
    }
    void uploadThrough(APIService& client)
    {
        service = std::make_unique<DictationService>(recorder, permission, local.settings, client, *store,
                                                     accessibility, sounds, mute, opener, pasteboard);
    }
    void TearDown() override { service.reset(); }

    // Starts a recording with `toggle` and waits until the microphone's first samples are in.
    void startRecording(void (DictationService::*toggle)())
    {
        const DictationService::State before = service->state();
        (service.get()->*toggle)();
        EXPECT_EQ(service->state(), before) << "a toggle starts on a later turn";
        clock->runPending();
        ASSERT_TRUE(service->state().isRecording());
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.audioLevel() > 0; }, 5000));
    }
    void waitForOutcome()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service->state().isTranscribing(); }, 10000));
    }
    QJsonArray uploads() { return backend.journal("/api/dictation"); }
    QStringList temporaryRecordings() const
    {
        return QDir(AudioRecorderService::recordingDirectory()).entryList({"dictation_*"}, QDir::Files);
    }
    QStringList keptRecordings() const { return QDir(store->userStorageDirectory()).entryList(QDir::Files); }
    void holdReplies(int delayMs, int status = 200, int times = 1)
    {
        const QJsonObject body{{"rawTranscript", "held"}, {"polishedText", "A held reply."}, {"durationMs", 1000}};
        backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"status", status}, {"delayMs", delayMs},
                        {"times", times}, {"body", status == 200 ? QJsonValue(body) : QJsonValue(QJsonObject())}});
    }

    // The recordings, and the folders they are kept in, are this test's own.
    QTemporaryDir data;
    ScopedEnvironmentVariable dataFolder{"XDG_DATA_HOME", data.path().toUtf8()};
    QString userId;
    FakeMicrophonePermission permission;
    AudioRecorderService recorder{local.settings, permission};
    FakeKeyboardBundle parts{local.settings, local.center};
    FakeSyntheticKeyboard& keyboard = parts.keyboard;
    FakePasteboard& pasteboard = parts.pasteboard;
    AccessibilityService& accessibility = parts.startAccessibility([](qint64) {});
    FakeSoundPlayer sounds;
    FakeOutputMute mute;
    FakeUrlOpener opener;
    LogCapture log;
    std::unique_ptr<DictationService> service;
};

} // namespace

void PrintTo(const DictationService::State& state, std::ostream* out)
{
    *out << "kind " << int(state.kind) << " \"" << state.message.toStdString() << '"';
}

TEST_F(DictationServiceTest, AHandsFreeDictationIsUploadedPastedAndKeptInTheUsersHistory)
{
    startRecording(&DictationService::toggleHandsFree);
    EXPECT_EQ(service->state().kind, Kind::RecordingHandsFree);
    EXPECT_TRUE(log.contains("[Dictation] Recording started (mode: handsFree)"));
    EXPECT_EQ(temporaryRecordings().size(), 1);
    EXPECT_EQ(fileMode(AudioRecorderService::recordingDirectory()), 0700);

    service->toggleHandsFree();
    EXPECT_EQ(service->state().kind, Kind::TranscribingHandsFree);
    EXPECT_TRUE(log.contains("[Dictation] Processing (mode: handsFree)..."));
    waitForOutcome();
    ASSERT_EQ(service->state().kind, Kind::Done) << service->state().message.toStdString();
    EXPECT_EQ(sounds.played, (QList<QPair<QString, double>>{{"Tink", 0.3}, {"Pop", 0.4}}));

    // One upload: the recording, the vocabulary, a client id in upper case, no prompt for the
    // default mode.
    ASSERT_EQ(uploads().size(), 1);
    const QJsonValue upload = uploads()[0];
    const QString clientId = QString::fromUtf8(multipartField(upload, "clientId").value_or(""));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(clientId)
                    .hasMatch())
        << clientId.toStdString();
    EXPECT_EQ(multipartField(upload, "vocabulary"), "[\"Kelvora\"]");
    EXPECT_EQ(multipartField(upload, "transformPrompt"), std::nullopt);
    EXPECT_TRUE(QByteArray::fromBase64(upload["body"].toString().toLatin1())
                    .contains("name=\"audio\"; filename=\"dictation.m4a\""));

    // Pasted into the application in front, the temporary file gone, the copy in the user's folder.
    ASSERT_TRUE(service->lastResult());
    const QString text = service->lastResult()->polishedText;
    EXPECT_TRUE(text.contains("Kelvora")) << text.toStdString();
    EXPECT_EQ(pasteboard.string(), text);
    EXPECT_EQ(keyboard.posted, QList<KeyCode>{KeyCode::V});
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1);
    EXPECT_TRUE(keptRecordings()[0].startsWith("dictation_"));
    EXPECT_TRUE(keptRecordings()[0].endsWith(".m4a"));
    EXPECT_EQ(fileMode(store->userStorageDirectory() + "/" + keptRecordings()[0]), 0600);
    EXPECT_EQ(fileMode(store->userStorageDirectory()), 0700);
    EXPECT_EQ(fileMode(DictationStore::baseStorageDirectory()), 0700);

    // The history takes the item on the next turn, under the signed-in user's key.
    EXPECT_TRUE(store->allItems().isEmpty());
    clock->runPending();
    ASSERT_EQ(store->allItems().size(), 1);
    const DictationHistoryItem item = store->allItems()[0];
    EXPECT_EQ(item.id.toString(QUuid::WithoutBraces).toUpper(), clientId);
    EXPECT_EQ(item.polishedText, text);
    EXPECT_EQ(item.audioFilePath, keptRecordings()[0]);
    EXPECT_TRUE(local.defaults.data("dictation_history_v1_" + userId));

    clock->advance(DictationService::doneToIdleMs - 1);
    EXPECT_EQ(service->state().kind, Kind::Done);
    clock->advance(1);
    EXPECT_EQ(service->state().kind, Kind::Idle);
}

TEST_F(DictationServiceTest, TheActiveModesPromptTravelsAndCommandModeOpensTheChatSiteInsteadOfPasting)
{
    DictationMode formal{QStringLiteral("formal"), QStringLiteral("Formal"), QStringLiteral("Make it formal."), false};
    local.settings.setDictationModes(local.settings.dictationModes() + QList<DictationMode>{formal});
    local.settings.setActiveDictationModeId(formal.id);
    local.settings.setCommandModeProvider(AIProvider::Claude);
    startRecording(&DictationService::toggleCommandMode);
    EXPECT_EQ(service->state().kind, Kind::RecordingCommand);
    service->toggleRecording();
    EXPECT_EQ(service->state().kind, Kind::TranscribingCommand) << "the stopped recording keeps its mode";
    waitForOutcome();

    EXPECT_EQ(multipartField(uploads()[0], "transformPrompt"), "Make it formal.");
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened[0].toString().startsWith("https://claude.ai/new?q="));
    EXPECT_TRUE(keyboard.posted.isEmpty()) << "command mode never pastes";
    EXPECT_TRUE(log.contains("[Dictation] Opened Claude with query"));
}

TEST_F(DictationServiceTest, TheRecordingWarnsFromThreeHundredSecondsAndStopsItselfAtTheLimit)
{
    startRecording(&DictationService::toggleRecording);
    clock->advance(299 * 1000);
    EXPECT_EQ(service->state().kind, Kind::Recording);
    clock->advance(1000);
    EXPECT_EQ(service->state(), DictationService::State::recordingWarning("60s left"));
    clock->advance(59 * 1000);
    EXPECT_EQ(service->state(), DictationService::State::recordingWarning("1s left"));
    EXPECT_EQ(service->recordingDuration(), 359);
    clock->advance(1000);
    EXPECT_TRUE(log.contains("[Dictation] Max recording duration reached, auto-stopping"));
    EXPECT_EQ(service->state().kind, Kind::Transcribing);
    waitForOutcome();
    EXPECT_EQ(service->state().kind, Kind::Done);
}

// Observers of the last result hear of it only when a field differs: the same transcript twice
// is one change, and a failed dictation keeps the earlier result without a change.
TEST_F(DictationServiceTest, TheLastResultIsAnnouncedOnlyWhenItDiffers)
{
    QSignalSpy changes(service.get(), &DictationService::lastResultChanged);
    const auto dictate = [&](const QJsonObject& reply, int status = 200) {
        backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"status", status}, {"body", reply}});
        startRecording(&DictationService::toggleHandsFree);
        service->toggleHandsFree();
        waitForOutcome();
        clock->advance(std::max(DictationService::doneToIdleMs, DictationService::errorToIdleMs));
    };
    const QJsonObject same{{"rawTranscript", "raw"}, {"polishedText", "Same words."}, {"durationMs", 900}};
    dictate(same);
    ASSERT_EQ(service->lastResult()->polishedText, "Same words.");
    EXPECT_EQ(changes.size(), 1);
    dictate(same);
    EXPECT_EQ(changes.size(), 1) << "an equal result is no change";
    dictate(QJsonObject(), 500);
    EXPECT_EQ(changes.size(), 1);
    dictate(QJsonObject{{"rawTranscript", "raw"}, {"polishedText", "Same words."}, {"durationMs", 901}});
    EXPECT_EQ(changes.size(), 2) << "one differing field is a change";
}

TEST_F(DictationServiceTest, AFailedUploadKeepsTheCopyAndReturnsToIdleAfterThreeSeconds)
{
    holdReplies(0, 500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    waitForOutcome();
    EXPECT_EQ(service->state(), DictationService::State::error("Server error: 500"));
    EXPECT_TRUE(log.contains("[Dictation] Error: serverError(500)"));
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1);
    EXPECT_TRUE(log.contains("[Dictation] Kept the recording at " +
                             QDir(store->userStorageDirectory()).filePath(keptRecordings()[0])));
    clock->runPending();
    ASSERT_EQ(store->allItems().size(), 1);
    EXPECT_EQ(store->allItems()[0].failureReason, "Server error: 500");
    EXPECT_EQ(store->allItems()[0].audioFilePath, keptRecordings()[0]);

    clock->advance(DictationService::errorToIdleMs - 1);
    EXPECT_EQ(service->state().kind, Kind::Error);
    clock->advance(1);
    EXPECT_EQ(service->state().kind, Kind::Idle);
}

// The dictation's 60 s and the backend client's 60 s request limit fall due at the same instant:
// the dictation's own limit decides, and the recording is kept as after any failed upload.
TEST_F(DictationServiceTest, ASlowReplyBecomesSlowThenTimesOutAndItsLateArrivalChangesNothing)
{
    holdReplies(1500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads().size() == 1; }, 10000)) << "the transfer's timer is set";
    clock->advance(7000);
    EXPECT_EQ(service->state().kind, Kind::Transcribing);
    clock->advance(1000);
    EXPECT_EQ(service->state().kind, Kind::TranscribingSlow);
    clock->advance(52000);
    EXPECT_EQ(service->state(),
              DictationService::State::error("Request timed out. Check your connection and try again."));

    EXPECT_TRUE(temporaryRecordings().isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1);
    EXPECT_TRUE(log.contains("[Dictation] Kept the recording at " +
                             QDir(store->userStorageDirectory()).filePath(keptRecordings()[0])));

    // The reply comes after all: nothing changes, and the kept recording stays.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains("[Dictation] Dropped the outcome of an attempt no longer awaited"); }, 10000));
    EXPECT_EQ(keptRecordings().size(), 1);
    clock->advance(10000);
    EXPECT_EQ(service->state().kind, Kind::Error) << "the timeout's error stays until the next start";
    EXPECT_FALSE(service->lastResult());
    ASSERT_EQ(store->allItems().size(), 1) << "the failed entry holding the kept recording";
    EXPECT_EQ(store->allItems()[0].failureReason, "Request timed out. Check your connection and try again.");
    EXPECT_EQ(store->allItems()[0].audioFilePath, keptRecordings()[0]);
    EXPECT_TRUE(keyboard.posted.isEmpty());
}

// Every failed upload leaves an entry in the history holding its recording, and no file besides.
// A retry uploads that recording again: the entry becomes an ordinary dictation, and nothing is
// pasted or taken as the last result. Deleting an entry deletes its recording. Failed entries
// count no words and never reach the server's history.
TEST_F(DictationServiceTest, FailedUploadsLeaveEntriesToRetryOrDeleteAndNoOtherFile)
{
    constexpr int failures = 15;
    holdReplies(0, 500, failures);
    for (int attempt = 0; attempt < failures; ++attempt) {
        SCOPED_TRACE(attempt);
        startRecording(&DictationService::toggleRecording);
        service->stopRecording();
        waitForOutcome();
        ASSERT_EQ(service->state(), DictationService::State::error("Server error: 500"));
        clock->advance(DictationService::errorToIdleMs);
    }
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    QStringList held;
    for (const DictationHistoryItem& item : store->allItems())
        held.append(item.audioFilePath.value_or(QString()));
    held.sort();
    EXPECT_EQ(held, keptRecordings()) << "every kept recording is an entry's, and each entry has one";

    FileManagerRevealer revealer(opener);
    DictationHistoryView history(*store, pasteboard, revealer, opener);
    QList<DictationHistoryRow*> rows;
    for (int day = 0; day < history.rowCount(); ++day)
        for (QObject* row : history.data(history.index(day), DictationHistoryView::RowsRole).value<QList<QObject*>>())
            rows.append(qobject_cast<DictationHistoryRow*>(row));
    ASSERT_EQ(rows.size(), failures);
    for (const DictationHistoryRow* row : rows) {
        EXPECT_EQ(row->displayText(), "Transcription failed");
        EXPECT_EQ(row->failureText(), "Server error: 500");
        EXPECT_TRUE(row->canRetry());
        EXPECT_TRUE(row->canShowInFinder());
    }
    EXPECT_EQ(DictationStatsHeader::totalWords(store->items()), 0);
    EXPECT_EQ(DictationStatsHeader::totalSeconds(store->items()), 0);

    // Retried: the same recording goes up under the entry's id and comes back transcribed in place.
    DictationHistoryRow* retried = rows[3];
    const DictationHistoryItem failed = retried->item();
    QFile recording(store->recordingPath(failed).value_or(QString()));
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    pasteboard.setString("the user's clipboard");
    retried->retry();
    EXPECT_TRUE(retried->isRetrying());
    EXPECT_EQ(retried->displayText(), "Transcribing...");
    EXPECT_FALSE(retried->canRetry());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retried->isRetrying(); }, 10000));
    ASSERT_EQ(uploads().size(), failures + 1);
    EXPECT_EQ(multipartPart(journalBody(uploads().last()), "name=\"audio\""), recording.readAll());
    EXPECT_EQ(multipartField(uploads().last(), "clientId"), failed.id.toString(QUuid::WithoutBraces).toUpper().toUtf8());
    const DictationHistoryItem transcribed = retried->item();
    EXPECT_FALSE(transcribed.isFailed());
    EXPECT_TRUE(transcribed.polishedText.startsWith("This is a dictation")) << transcribed.polishedText.toStdString();
    EXPECT_EQ(transcribed.audioFilePath, failed.audioFilePath);
    EXPECT_EQ(transcribed.createdAt, failed.createdAt);
    EXPECT_EQ(store->allItems().indexOf(transcribed), 3) << "in its place";
    EXPECT_EQ(storedHistory(store->storageKey()), store->allItems());
    EXPECT_TRUE(keyboard.posted.isEmpty());
    EXPECT_EQ(pasteboard.string(), "the user's clipboard");
    EXPECT_FALSE(service->lastResult());
    EXPECT_EQ(DictationStatsHeader::totalWords(store->items()), DictationStatsHeader::totalWords({transcribed}));

    // Deleted: the entry and its recording go.
    const QString deleted = store->recordingPath(rows[0]->item()).value_or(QString());
    ASSERT_TRUE(QFile::exists(deleted));
    rows[0]->deleteItem();
    clock->runPending();
    EXPECT_FALSE(QFile::exists(deleted));
    EXPECT_EQ(store->allItems().size(), failures - 1);
    EXPECT_EQ(keptRecordings().size(), failures - 1);

    // Synchronised, only the transcript goes to the server's history.
    local.settings.setPrivacyMode(false);
    store->syncWithServer();
    waitForSync();
    for (const QJsonValue& request : backend.journal("/api/dictations")) {
        if (request["method"] != "POST")
            continue;
        const QJsonArray sent = QJsonDocument::fromJson(journalBody(request)).object()["dictations"].toArray();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0]["polishedText"], transcribed.polishedText);
    }
}

// However many dictations follow them, failed ones wait for a retry: after 100 more (made
// before, with their recordings) and one now, and a restart, each is there, the oldest
// dictation has left with its recording, and the Dictations folder holds one recording for each
// entry and nothing else.
TEST_F(DictationServiceTest, FailedDictationsOutliveAHundredMoreAndEveryRecordingKeepsItsEntry)
{
    constexpr int failures = 3;
    holdReplies(0, 500, failures);
    const auto dictate = [&] {
        startRecording(&DictationService::toggleRecording);
        service->stopRecording();
        waitForOutcome();
        clock->advance(DictationService::errorToIdleMs);
        ASSERT_EQ(service->state().kind, Kind::Idle);
    };
    for (int i = 0; i < failures; ++i)
        ASSERT_NO_FATAL_FAILURE(dictate());
    for (int i = 0; i < DictationStore::maxItems; ++i) {
        clock->advance(1000);
        DictationHistoryItem item;
        item.id = QUuid::createUuid();
        item.rawTranscript = item.polishedText = QStringLiteral("Dictation %1.").arg(i);
        item.createdAt = Scheduler::shared().now();
        item.audioFilePath = DictationService::historyFileName(item.createdAt);
        QFile recording(store->userStorageDirectory() + "/" + *item.audioFilePath);
        ASSERT_TRUE(recording.open(QIODevice::WriteOnly) && recording.write("audio") == 5);
        store->addItem(item);
    }
    const DictationHistoryItem oldest = store->allItems().at(DictationStore::maxItems - 1);
    clock->advance(1000);
    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    EXPECT_FALSE(keptRecordings().contains(*oldest.audioFilePath));

    // The program starts again.
    service.reset();
    store.reset();
    createStore();
    uploadThrough(*api);
    const QList<DictationHistoryItem> items = store->allItems();
    EXPECT_EQ(items.size(), failures + DictationStore::maxItems);
    EXPECT_EQ(std::count_if(items.cbegin(), items.cend(), [](const auto& item) { return item.isFailed(); }), failures);
    QStringList held;
    for (const DictationHistoryItem& item : items)
        held.append(item.audioFilePath.value_or(QString()));
    held.sort();
    EXPECT_EQ(held, keptRecordings());
}

// The program ends (a kill, a crash) once the transcript has arrived but before its entry is
// stored, with privacy mode off, so that the server kept the dictation. The recording is still
// noted for its dictation: the next start gives it an entry, which the server's copy fills in,
// and the Dictations folder holds nothing else.
TEST_F(DictationServiceTest, AnEndBeforeTheEntryIsStoredLeavesTheRecordingToTheServersCopy)
{
    ASSERT_TRUE(finish(api->updateProfile(std::nullopt, std::nullopt, std::nullopt, false)).succeeded());
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    waitForOutcome();
    ASSERT_EQ(service->state().kind, Kind::Done);
    ASSERT_TRUE(store->allItems().isEmpty()) << "the entry is stored on a later turn";
    ASSERT_EQ(keptRecordings().size(), 1);
    const QString kept = keptRecordings()[0];

    // The program ends here, and starts again.
    service.reset();
    store.reset();
    local.settings.setPrivacyMode(false);
    createStore();
    waitForSync();
    EXPECT_EQ(keptRecordings(), QStringList{kept});
    const QList<DictationHistoryItem> items = store->allItems();
    ASSERT_EQ(items.size(), 1) << "one entry: the server's copy is that of the dictation holding the recording";
    EXPECT_FALSE(items[0].isFailed());
    EXPECT_TRUE(items[0].polishedText.startsWith("This is a dictation")) << qPrintable(items[0].polishedText);
    EXPECT_TRUE(items[0].serverId.has_value());
    EXPECT_EQ(items[0].audioFilePath, kept) << "deleting the dictation deletes its recording";
}

// A 2xx reply that is no transcript is a failed upload like any other. The user reads that the
// answer could not be read, on the HUD and on the failed entry; where and why only the log says.
TEST_F(DictationServiceTest, AReplyThatIsNoTranscriptFailsAndKeepsTheRecording)
{
    const struct {
        QJsonValue reply;
        QString logged;
    } replies[] = {
        {QStringLiteral("<html>not JSON</html>"), "not JSON (illegal value at offset 1)"},
        {QJsonObject{{"rawTranscript", 5}, {"polishedText", "x"}}, "rawTranscript: expected text"},
        {QJsonObject{{"polishedText", "x"}}, "rawTranscript: is missing"},
        {QJsonArray{"x"}, "expected an object"},
    };
    const QString unreadable = QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    int kept = 0;
    for (const auto& [reply, logged] : replies) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{reply}).toJson(QJsonDocument::Compact).toStdString());
        backend.script({{"method", "POST"}, {"path", "/api/dictation"}, {"status", 200}, {"body", reply}});
        startRecording(&DictationService::toggleRecording);
        service->stopRecording();
        waitForOutcome();
        EXPECT_EQ(service->state(), DictationService::State::error(unreadable));
        EXPECT_TRUE(log.contains("[Dictation] Error: " + logged));
        EXPECT_FALSE(service->lastResult());
        EXPECT_EQ(keptRecordings().size(), ++kept);
        EXPECT_TRUE(temporaryRecordings().isEmpty());
        clock->advance(DictationService::errorToIdleMs);
    }
    clock->runPending();
    EXPECT_EQ(store->allItems().size(), kept);
    for (const DictationHistoryItem& item : store->allItems()) {
        EXPECT_TRUE(item.isFailed() && item.polishedText.isEmpty());
        EXPECT_EQ(item.failureReason, unreadable);
    }
    EXPECT_TRUE(keyboard.posted.isEmpty());
}

// No copy of the recording could be made in the user's folder when it stopped. A failed upload
// tries again: once the folder takes it, the failed entry holds it; while it does not, the user
// is told that the recording is not with the history, and the next start gives it an entry.
TEST_F(DictationServiceTest, WithNoCopyAFailedUploadStillLeavesAnEntryHoldingTheRecording)
{
    // Something that is not a folder where the user's folder belongs: no copy can be made.
    const QString folder = store->userStorageDirectory();
    const auto blockFolder = [&] {
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    const auto failedEntries = [&] {
        clock->runPending();
        QStringList held;
        for (const DictationHistoryItem& item : store->allItems()) {
            EXPECT_TRUE(item.isFailed());
            EXPECT_TRUE(store->recordingPath(item).has_value() && QFile::exists(*store->recordingPath(item)));
            held.append(item.audioFilePath.value_or(QString()));
        }
        held.sort();
        return held;
    };

    // The folder is mended while the upload runs.
    blockFolder();
    holdReplies(1000, 500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads().size() == 1; }, 10000));
    ASSERT_TRUE(QFile::remove(folder));
    waitForOutcome();
    EXPECT_EQ(service->state(), DictationService::State::error("Server error: 500"));
    EXPECT_EQ(log.withPrefix("[Dictation] Failed to save audio for history: ").size(), 1);
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1);
    EXPECT_EQ(failedEntries(), keptRecordings());
    clock->advance(DictationService::errorToIdleMs);

    // It stays broken: the recording waits in the recording folder.
    store->deleteItem(store->allItems()[0]);
    clock->runPending();
    ASSERT_TRUE(store->allItems().isEmpty());
    blockFolder();
    holdReplies(0, 500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    waitForOutcome();
    EXPECT_EQ(service->state().kind, Kind::Error);
    EXPECT_TRUE(service->state().message.startsWith(
        "Server error: 500. The recording could not be kept with your history: "))
        << service->state().message.toStdString();
    ASSERT_EQ(temporaryRecordings().size(), 1);
    const QString waiting = QDir(AudioRecorderService::recordingDirectory()).filePath(temporaryRecordings()[0]);
    EXPECT_TRUE(log.contains("[Dictation] Kept the recording at " + waiting + " until the next start"));

    // The next start, with the folder back, gives it an entry.
    ASSERT_TRUE(QFile::remove(folder));
    uploadThrough(*api);
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    ASSERT_EQ(keptRecordings().size(), 1);
    EXPECT_EQ(failedEntries(), keptRecordings());
}

// Ada stops a dictation and Bob signs in before its transcript arrives: it is Ada's, stored in
// her history beside her recording, and nothing of it reaches Bob's history, folder or account.
TEST_F(DictationServiceTest, AReplyAfterAnotherUserSignedInGoesToTheUserWhoDictated)
{
    holdReplies(1500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads().size() == 1; }, 10000));
    const QString bob = signIn(QStringLiteral("bob@example.org"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->currentUserId() == bob; }, 10000));
    waitForOutcome();
    clock->runPending();

    EXPECT_EQ(service->state().kind, Kind::Idle);
    EXPECT_FALSE(service->lastResult());
    EXPECT_TRUE(keyboard.posted.isEmpty());
    EXPECT_TRUE(store->allItems().isEmpty());
    EXPECT_TRUE(storedHistory(DictationStore::storageKey(bob)).isEmpty());
    EXPECT_TRUE(keptRecordings().isEmpty()) << "Bob's folder";
    const QList<DictationHistoryItem> adas = storedHistory(DictationStore::storageKey(userId));
    ASSERT_EQ(adas.size(), 1);
    EXPECT_EQ(adas[0].polishedText, "A held reply.");
    EXPECT_EQ(QDir(DictationStore::userStorageDirectory(userId)).entryList(QDir::Files),
              QStringList{adas[0].audioFilePath.value_or("")});
    EXPECT_TRUE(temporaryRecordings().isEmpty());

    // Bob's synchronisation sends nothing of Ada's.
    local.settings.setPrivacyMode(false);
    store->syncWithServer();
    waitForSync();
    for (const QJsonValue& request : backend.journal("/api/dictations"))
        EXPECT_FALSE(request["body"].toString().contains("held")) << qPrintable(request["body"].toString());

    // Back as Ada, it is in her history.
    signIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->currentUserId() == userId; }, 10000));
    ASSERT_EQ(store->allItems().size(), 1);
    EXPECT_EQ(store->allItems()[0].polishedText, "A held reply.");
}

TEST_F(DictationServiceTest, AReplyAfterASignOutIsStoredForTheUserWhoDictated)
{
    holdReplies(1500);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads().size() == 1; }, 10000));
    ASSERT_TRUE(finish(auth->signOut()).succeeded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store->currentUserId(); }, 10000));
    waitForOutcome();
    clock->runPending();

    EXPECT_FALSE(local.defaults.contains(DictationStore::storageKey(std::nullopt)));
    EXPECT_EQ(storedHistory(DictationStore::storageKey(userId)).size(), 1);
    EXPECT_TRUE(keyboard.posted.isEmpty());
    EXPECT_FALSE(service->lastResult());
}

TEST_F(DictationServiceTest, OnlyNormalTranscriptionsBecomeSlow)
{
    holdReplies(1000);
    startRecording(&DictationService::toggleHandsFree);
    service->toggleHandsFree();
    clock->advance(20000);
    EXPECT_EQ(service->state().kind, Kind::TranscribingHandsFree);
    waitForOutcome();
}

TEST_F(DictationServiceTest, ACancelledRecordingIsKeptForFiveSecondsThenDeleted)
{
    startRecording(&DictationService::toggleRecording);
    service->cancelRecording();
    EXPECT_EQ(service->state().kind, Kind::Cancelled);
    EXPECT_EQ(service->undoCountdown(), DictationService::undoDuration);
    EXPECT_EQ(temporaryRecordings().size(), 1);
    clock->advance(50 * DictationService::undoTickMs);
    EXPECT_EQ(service->state().kind, Kind::Cancelled) << "the countdown is still a little above zero";
    clock->advance(DictationService::undoTickMs);
    EXPECT_EQ(service->state().kind, Kind::Idle);
    EXPECT_TRUE(temporaryRecordings().isEmpty());
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(DictationServiceTest, UndoAfterACancelledTranscriptionUploadsTheRecordingAgainAndTheOldReplyIsDropped)
{
    holdReplies(800, 200, 2);
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    service->cancelTranscription();
    EXPECT_EQ(service->state().kind, Kind::CancelledWhileTranscribing);
    clock->advance(10);
    service->undoCancel();
    EXPECT_EQ(service->state().kind, Kind::Transcribing);

    // Cancelled again after the undo: the attempt's own recording is what the next undo sends.
    service->cancelTranscription();
    ASSERT_TRUE(service->pendingCancelURL());
    clock->advance(10);
    service->undoCancel();
    EXPECT_TRUE(log.contains("[Dictation] Undo - resuming transcription"));
    waitForOutcome();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads().size() == 3; }, 10000));
    EXPECT_EQ(service->state().kind, Kind::Done);
    clock->runPending();
    EXPECT_EQ(store->allItems().size(), 1) << "only the awaited attempt's reply counts";
    EXPECT_EQ(keyboard.posted.size(), 1);

    QSet<QByteArray> clientIds;
    for (const QJsonValue& upload : uploads())
        clientIds.insert(multipartField(upload, "clientId").value_or(""));
    EXPECT_EQ(clientIds.size(), 3);
    // Every attempt's files go once its reply is in; only the applied attempt's copy stays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return temporaryRecordings().isEmpty() && keptRecordings().size() == 1; }, 10000))
        << temporaryRecordings().join(' ').toStdString() << " / " << keptRecordings().join(' ').toStdString();
    EXPECT_EQ(store->allItems().value(0).audioFilePath, keptRecordings().value(0));
}

TEST_F(DictationServiceTest, UndoWithNothingKeptReturnsToIdle)
{
    startRecording(&DictationService::toggleRecording);
    service->stopRecording();
    waitForOutcome();
    service->cancelTranscription();
    service->undoCancel();
    EXPECT_EQ(service->state().kind, Kind::Idle);
}

TEST_F(DictationServiceTest, TogglesFollowTheTransitionTable)
{
    holdReplies(500);
    service->startPushToTalk();
    clock->runPending();
    ASSERT_EQ(service->state().kind, Kind::Recording);
    service->startPushToTalk();
    clock->runPending();
    EXPECT_EQ(service->currentMode(), Mode::Normal);

    // Any toggle stops any recording; the outcome keeps the mode the recording started in.
    service->toggleHandsFree();
    EXPECT_EQ(service->state().kind, Kind::Transcribing);
    service->toggleCommandMode();
    service->startPushToTalk();
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::Transcribing);
    service->cancelTranscription();

    // From a cancelled state a toggle gives up the undo and starts its own recording.
    service->toggleCommandMode();
    EXPECT_EQ(service->state().kind, Kind::Idle);
    EXPECT_FALSE(service->pendingCancelURL());
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::RecordingCommand);
    service->cancelRecording();
    service->startPushToTalk();
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::Cancelled);
}

TEST_F(DictationServiceTest, AHandsFreeRecordingIsTakenOverByALongerBinding)
{
    EXPECT_FALSE(service->takeOverHandsFree(Mode::Normal));
    service->toggleHandsFree();
    EXPECT_TRUE(service->takeOverHandsFree(Mode::Command)) << "also while its start is still queued";
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::RecordingCommand);
    service->cancelRecording();
    service->dismissUndo();

    startRecording(&DictationService::toggleHandsFree);
    EXPECT_TRUE(service->takeOverHandsFree(Mode::Normal));
    EXPECT_EQ(service->state().kind, Kind::Recording);
    EXPECT_EQ(service->currentMode(), Mode::Normal);
    EXPECT_FALSE(service->takeOverHandsFree(Mode::Command));
}

TEST_F(DictationServiceTest, OutputIsMutedOnlyAfterTheDelayAndRestoredOnlyWhenWeMutedIt)
{
    local.settings.setMuteMusicWhileDictating(true);
    // A stop within the delay mutes nothing.
    startRecording(&DictationService::toggleRecording);
    clock->advance(DictationService::muteDelayMs - 1);
    service->cancelRecording();
    clock->advance(DictationService::muteDelayMs);
    EXPECT_EQ(mute.changes, 0);
    service->dismissUndo();

    startRecording(&DictationService::toggleRecording);
    clock->advance(DictationService::muteDelayMs);
    EXPECT_TRUE(mute.muted);
    EXPECT_TRUE(log.contains("[Dictation] Audio muted"));
    service->cancelRecording();
    EXPECT_FALSE(mute.muted);
    EXPECT_TRUE(log.contains("[Dictation] Audio unmuted"));
    service->dismissUndo();

    // Muted by the user: left as it is.
    mute.muted = true;
    startRecording(&DictationService::toggleRecording);
    clock->advance(DictationService::muteDelayMs);
    EXPECT_TRUE(log.contains("[Dictation] Audio already muted by user, not tracking"));
    service->stopRecording();
    EXPECT_TRUE(mute.muted);
    waitForOutcome();

    mute.muted = false;
    mute.failing = true;
    startRecording(&DictationService::toggleRecording);
    clock->advance(DictationService::muteDelayMs);
    EXPECT_TRUE(log.contains("[Dictation] Failed to mute audio: no sound server"));
    service->cancelRecording();
    EXPECT_FALSE(log.contains("[Dictation] Failed to unmute audio: no sound server"));
}

TEST_F(DictationServiceTest, MicrophonePermissionIsAskedOnceAndTheRecordingStartsWhenGranted)
{
    permission.status = MicrophonePermission::Status::NotDetermined;
    recorder.setHasPermission(false);
    service->toggleRecording();
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::Idle);
    ASSERT_EQ(permission.pending.size(), 1);
    permission.answer(false);
    clock->runPending();
    EXPECT_EQ(service->state(), DictationService::State::error("Microphone permission denied"));

    permission.status = MicrophonePermission::Status::NotDetermined;
    recorder.setHasPermission(false);
    service->toggleRecording();
    clock->runPending();
    permission.answer(true);
    clock->runPending();
    EXPECT_EQ(service->state().kind, Kind::Recording);
    service->cancelRecording();
}

TEST_F(DictationServiceTest, WithSoundEffectsOffNothingPlays)
{
    local.settings.setDictationSoundEffectsEnabled(false);
    startRecording(&DictationService::toggleRecording);
    service->cancelRecording();
    EXPECT_TRUE(sounds.played.isEmpty());
}

// The microphone goes away mid-dictation: what it heard until then is transcribed all the same.
TEST_F(DictationServiceTest, AMicrophoneThatVanishesEndsTheRecordingAndItsAudioIsTranscribed)
{
    PulseSource usb = PulseSource::sine("kelvora_dictation_vanishing", "Vanishing USB Mic");
    ASSERT_TRUE(usb.waitUntilListed());
    local.settings.setSelectedMicrophoneId(usb.name());
    startRecording(&DictationService::toggleHandsFree);
    usb.unload();
    ASSERT_TRUE(usb.waitUntilListed(false));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            clock->advance(250);
            return !service->state().isRecording();
        },
        5000));
    EXPECT_TRUE(log.contains("[Dictation] Recording ended: noDeviceAvailable"));
    waitForOutcome();
    EXPECT_EQ(service->state().kind, Kind::Done) << service->state().message.toStdString();
    ASSERT_EQ(uploads().size(), 1);
}

// A dictation that cannot start says why: in the system's words when the recording's file cannot
// be made, in the recorder's own when there is no microphone to record. Nothing of it is left
// behind, and trying again says it again.
TEST_F(DictationServiceTest, ADictationThatCannotStartSaysWhy)
{
    ScratchMount full;
    ScratchMount readOnly;
    if (!full.isMounted())
        GTEST_SKIP() << full.error().toStdString();
    ASSERT_TRUE(full.fill());
    ASSERT_TRUE(readOnly.setReadOnly(true));
    const PulseSource usb = PulseSource::sine("kelvora_dictation_start_usb", "Start USB Mic");
    PulseSource unplugged = PulseSource::sine("kelvora_dictation_unplugged", "Unplugged USB Mic");
    ASSERT_TRUE(usb.waitUntilListed() && unplugged.waitUntilListed());
    // The list as it stood a moment before the microphone was unplugged.
    QList<AudioRecorderService::CaptureDevice> listedBefore = AudioRecorderService::discoverDevices();
    listedBefore.removeIf([&](const auto& device) { return device.uniqueId != unplugged.name(); });
    unplugged.unload();
    ASSERT_TRUE(unplugged.waitUntilListed(false));

    const QString noDevice = QStringLiteral("No microphone available");
    const struct {
        const char* trouble;
        QString dataFolder;
        QString microphone;
        AudioRecorderService::DeviceDiscovery discover;
        QString shown;
        QString logged;
    } cases[] = {
        {"a full disk, a headset's WAV file", full.path(), "builtin", &AudioRecorderService::discoverDevices,
         "No space left on device", "WriterError(reason: \"No space left on device\")"},
        {"a full disk, a USB microphone's M4A file", full.path(), usb.name(), &AudioRecorderService::discoverDevices,
         "No space left on device", "WriterError(reason: \"No space left on device\")"},
        {"a read-only disk", readOnly.path(), "builtin", &AudioRecorderService::discoverDevices,
         "Read-only file system", "WriterError(reason: \"Read-only file system\")"},
        {"no microphone", data.path(), "builtin", [] { return QList<AudioRecorderService::CaptureDevice>(); },
         noDevice, "noDeviceAvailable"},
        {"the microphone unplugged as the dictation starts", data.path(), unplugged.name(),
         [&] { return listedBefore; }, noDevice, "noDeviceAvailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trouble);
        const ScopedEnvironmentVariable dataFolder("XDG_DATA_HOME", c.dataFolder.toUtf8());
        local.settings.setSelectedMicrophoneId(c.microphone);
        AudioRecorderService failingRecorder(local.settings, permission, c.discover);
        DictationService dictation(failingRecorder, permission, local.settings, *api, *store, accessibility, sounds,
                                   mute, opener, pasteboard);
        QSignalSpy changes(&dictation, &DictationService::stateChanged);
        log.clear();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            dictation.toggleHandsFree();
            clock->runPending();
            EXPECT_EQ(dictation.state(), DictationService::State::error(c.shown));
            EXPECT_EQ(changes.size(), attempt) << "each failure is told";
        }
        EXPECT_EQ(log.lines().count("[Dictation] Failed to start: " + c.logged), 2) << qPrintable(log.lines().join('\n'));
        EXPECT_FALSE(failingRecorder.isRecording());
        EXPECT_EQ(temporaryRecordings(), QStringList());
        EXPECT_EQ(sounds.played.size(), 0);
    }
}

// A dictation that the program's end cut short (a crash, a kill) leaves its recording behind.
// At the next start what still holds sound is kept where a failed dictation's recording is, in
// the signed-in user's folder, named for when it was last written; what holds none goes.
TEST_F(DictationServiceTest, RecordingsLeftByAnEndedProgramAreKeptWhenTheyHoldSound)
{
    service.reset();
    const QDir folder(AudioRecorderService::recordingDirectory());
    ASSERT_TRUE(Files::makePrivateFolder(folder.path()));
    // Left as a kill leaves them: their writers never finished.
    const QByteArray wavSamples = pcm16(tone(1.5, 16000));
    const QByteArray m4aSamples = float32(tone(2, 44100));
    {
        WavFileWriter cutWav(folder.filePath("dictation_CUT.wav"), 16000);
        ASSERT_TRUE(cutWav.start() && cutWav.append(wavSamples.constData(), wavSamples.size()));
        M4aFileWriter cutM4a(folder.filePath("dictation_CUT.m4a"), 44100, 64000);
        ASSERT_TRUE(cutM4a.start() && cutM4a.append(m4aSamples.constData(), m4aSamples.size()));
        WavFileWriter emptyWav(folder.filePath("dictation_EMPTY.wav"), 16000);
        ASSERT_TRUE(emptyWav.start());
        WavFileWriter oddWav(folder.filePath("dictation_ODD.wav"), 16000);
        ASSERT_TRUE(oddWav.start() && oddWav.append(wavSamples.constData(), wavSamples.size()));
    }
    // One whose name is no text: bytes that are not UTF-8.
    std::filesystem::rename(QFile::encodeName(folder.filePath("dictation_ODD.wav")).toStdString(),
                            QFile::encodeName(folder.path()).toStdString() + "/dictation_\xff\xfe.wav");
    // Finished, but neither uploaded nor removed: one kept for an undo when the program quit.
    M4aFileWriter finished(folder.filePath("dictation_UNDO.m4a"), 44100, 64000);
    ASSERT_TRUE(finished.start() && finished.append(m4aSamples.constData(), m4aSamples.size()) && finished.finish());
    const QDateTime spokenAt = QDateTime::fromMSecsSinceEpoch(1767268800250);
    QFile cut(folder.filePath("dictation_CUT.wav"));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite) && cut.setFileTime(spokenAt, QFileDevice::FileModificationTime));
    cut.close();

    uploadThrough(*api);
    EXPECT_TRUE(temporaryRecordings().isEmpty()) << temporaryRecordings().join(' ').toStdString();
    ASSERT_EQ(keptRecordings().size(), 3);
    const QString kept = store->userStorageDirectory() + "/" + DictationService::historyFileName(spokenAt);
    ASSERT_TRUE(keptRecordings().contains(QFileInfo(kept).fileName())) << keptRecordings().join(' ').toStdString();
    QFile wav(kept);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_EQ(wavDurationMs(wav.readAll()), 1500) << "every sample written, and the sizes to read them";
    for (const QString& name : keptRecordings())
        EXPECT_EQ(fileMode(store->userStorageDirectory() + "/" + name), 0600) << name.toStdString();
    EXPECT_TRUE(log.contains("[Dictation] Kept the recording of an unfinished dictation at " + kept));
    for (const char* removed : {"dictation_CUT.m4a", "dictation_EMPTY.wav"})
        EXPECT_TRUE(log.contains(QStringLiteral("[AudioRecorder] Removed the recording of an unfinished dictation, "
                                                "which holds no readable audio: ") + removed)) << removed;
    // Each kept recording is held by a failed entry, dated when it was last written.
    QStringList held;
    for (const DictationHistoryItem& item : store->allItems()) {
        EXPECT_EQ(item.failureReason, "Kelvora quit during the recording");
        held.append(item.audioFilePath.value_or(QString()));
        if (item.audioFilePath == QFileInfo(kept).fileName())
            EXPECT_EQ(item.createdAt, spokenAt);
    }
    held.sort();
    EXPECT_EQ(held, keptRecordings());

    // A dictation of this run is no leftover of the next service.
    startRecording(&DictationService::toggleRecording);
    uploadThrough(*api);
    EXPECT_EQ(temporaryRecordings().size(), 1);
    EXPECT_EQ(keptRecordings().size(), 3);
}

TEST(DictationServiceNames, KeptRecordingsAreNamedBySecondsSince1970WithAFraction)
{
    EXPECT_EQ(DictationService::historyFileName(QDateTime::fromMSecsSinceEpoch(1767268800000)),
              "dictation_1767268800.0.m4a");
    EXPECT_EQ(DictationService::historyFileName(QDateTime::fromMSecsSinceEpoch(1767268800250)),
              "dictation_1767268800.25.m4a");
}
