/*
 * Carries out dictation as a loop around m_machine: public calls, timer ticks and outside answers
 * become calls on it, and run() performs the intents it returns, then emits the change signals.
 * Performing an intent can feed its outcome straight back, so run() may nest. Audio goes from the
 * recorder to a copy in the user's folder and on to the upload coroutine, whose outcome again
 * becomes intents that store, paste or remove. The stop, copy, upload and removal steps share
 * m_heldRecordings for audio that exists in memory instead of on disk.
 */
#include "services/DictationService.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>
#include <QUuid>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "models/AIProvider.h"
#include "models/AppSettings.h"
#include "models/DictationHistoryItem.h"
#include "platform/MicrophonePermission.h"
#include "platform/Pasteboard.h"
#include "platform/SoundPlayer.h"
#include "platform/UrlOpener.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioRecorderService.h"
#include "services/DecodingError.h"
#include "services/DictationStore.h"

namespace {

const QString tag = QStringLiteral("Dictation");

void log(const QString& message)
{
    Log::line(tag, message);
}

using Machine = DictationStateMachine;
using Mode = DictationService::RecordingMode;

// The helper for std::visit over the intents.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

QUrl chatStartPage(AIProvider provider)
{
    // There is no default, so a compiler can warn when a provider is added without a page here.
    // ChatGPT leaves the switch for the last return, which also covers a value outside the enum.
    switch (provider) {
    case AIProvider::Claude:
        return QUrl(QStringLiteral("https://claude.ai/new"));
    case AIProvider::Perplexity:
        return QUrl(QStringLiteral("https://www.perplexity.ai/"));
    case AIProvider::ChatGPT:
        break;
    }
    return QUrl(QStringLiteral("https://chatgpt.com/"));
}

// An error's case as log lines print it: "noDeviceAvailable".
QString caseName(AudioRecorderService::RecordingError error)
{
    // valueToKey() gives null for a value that is not in the enum, which makes an empty string,
    // hence the check before name[0] is touched. PermissionNotRequested comes out as
    // "permissionNotRequested".
    QString name =
        QString::fromLatin1(QMetaEnum::fromType<AudioRecorderService::RecordingError>().valueToKey(int(error)));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

} // namespace

DictationService::DictationService(AudioRecorderService& recorder, MicrophonePermission& permission,
                                   AppSettings& settings, APIService& api, DictationStore& store,
                                   AccessibilityService& accessibility, SoundPlayer& sounds, OutputMute& outputMute,
                                   UrlOpener& urlOpener, Pasteboard& pasteboard, QObject* parent)
    : QObject(parent),
      m_recorder(recorder),
      m_permission(permission),
      m_settings(settings),
      m_api(api),
      m_store(store),
      m_accessibility(accessibility),
      m_sounds(sounds),
      m_outputMute(outputMute, this),
      m_urlOpener(urlOpener),
      m_pasteboard(pasteboard)
{
    connect(&m_recorder, &AudioRecorderService::recordingFailed, this, [this](AudioRecorderService::RecordingError error) {
        run(m_machine.recordingEnded(caseName(error)));
    });
    connect(&m_recorder, &AudioRecorderService::writingFailed, this,
            [this](const QString& reason) { run(m_machine.recordingLost(reason)); });
    // Last in the constructor, once the recorder, the store and the connections are in place.
    keepUnfinishedRecordings();
}

// The output is never left muted by a dictation that the program's end cut short.
DictationService::~DictationService()
{
    restoreSystemAudio();
}

QString DictationService::historyFileName(const QDateTime& at)
{
    return DictationStore::keptRecordingName(at);
}

void DictationService::toggleRecording()
{
    run(m_machine.toggle(Mode::Normal));
}

void DictationService::toggleHandsFree()
{
    run(m_machine.toggle(Mode::HandsFree));
}

void DictationService::toggleCommandMode()
{
    run(m_machine.toggle(Mode::Command));
}

void DictationService::startPushToTalk()
{
    run(m_machine.startPushToTalk());
}

bool DictationService::takeOverHandsFree(RecordingMode mode)
{
    // Asked first, so that on false neither the machine nor the recording has been touched and the
    // caller can treat the key press as something else.
    if (!m_machine.canTakeOverHandsFree())
        return false;
    run(m_machine.takeOverHandsFree(mode));
    return true;
}

void DictationService::stopRecording()
{
    run(m_machine.stopRecording());
}

void DictationService::cancelRecording()
{
    run(m_machine.cancelRecording());
}

void DictationService::cancelTranscription()
{
    run(m_machine.cancelTranscription());
}

void DictationService::undoCancel()
{
    run(m_machine.undoCancel());
}

void DictationService::dismissUndo()
{
    run(m_machine.dismissUndo());
}

void DictationService::restoreSystemAudio()
{
    m_outputMute.restore();
}

void DictationService::run(const Intents& intents)
{
    // An intent whose outcome is known at once, such as StopRecorder, calls run() from inside
    // perform(). The intents that follow from it are then performed to the end, and published,
    // before the next one of this list.
    for (const Intent& intent : intents)
        perform(intent);
    publish();
}

void DictationService::perform(const Intent& intent)
{
    std::visit(
        Overloaded{
            [this](const Machine::ScheduleStart&) {
                // Deferred through the scheduler, so the toggle returns while the start is still
                // pending. startDue() is asked only then, and what happened in between can count.
                Scheduler::shared().later(this, [this] { run(m_machine.startDue()); });
            },
            [this](const Machine::StartRecorder&) { startRecorder(); },
            [this](const Machine::StopRecorder& stop) {
                const std::optional<QUrl> recording = m_recorder.stopRecording();
                // This must come before recorderStopped(): the intents it returns run inside that
                // call, and transcribing or removing the recording looks it up in
                // m_heldRecordings. The recorder has to return an address whenever it hands over
                // held audio, since that address is the key.
                if (std::optional<AudioRecorderService::HeldRecording> held = m_recorder.takeHeldRecording())
                    m_heldRecordings.insert(*recording, std::move(*held));
                run(m_machine.recorderStopped(recording, stop.forCancel));
            },
            [this](const Machine::RequestPermission&) { requestPermission(); },
            [this](const Machine::SetHasPermission& set) { m_recorder.setHasPermission(set.granted); },
            [this](const Machine::StartTimer& start) { startTimer(start.timer); },
            [this](const Machine::StopTimer& stop) { stopTimer(stop.timer); },
            [this](const Machine::PlaySound& sound) { playSound(sound.name, sound.volume); },
            [this](const Machine::MuteOutputAfterDelay&) {
                // The setting counts only here. RestoreOutput does not ask for it, so turning it
                // off during a recording still gives the sound back.
                if (m_settings.muteMusicWhileDictating())
                    m_outputMute.muteAfterDelay();
            },
            [this](const Machine::CancelMuteDelay&) { m_outputMute.cancelDelay(); },
            [this](const Machine::RestoreOutput&) { restoreSystemAudio(); },
            [this](const Machine::Transcribe& transcription) { transcribe(transcription); },
            [this](const Machine::AddToHistory& add) {
                addToHistoryLater(historyItem(add.attempt, add.result), add.attempt.userId);
            },
            [this](const Machine::AddFailureToHistory& add) {
                addToHistoryLater(failedItem(add.attempt, add.reason), add.attempt.userId);
            },
            [this](const Machine::KeepFailedRecording& keep) {
                // A fresh try at keeping the audio under the same clientId. The machine gets
                // either the copy's address or the reason there is none, and goes on from there.
                QString error;
                const std::optional<QUrl> copy =
                    saveAudioForHistory(keep.attempt.recording, keep.attempt.userId, keep.attempt.clientId, &error);
                run(m_machine.failedRecordingKept(keep.attempt, keep.reason, copy, error));
            },
            [this](const Machine::StoreForEarlierUser& store) {
                // Stored at once, unlike AddToHistory, because the machine needs to hear whether
                // it worked before it decides what follows.
                const bool stored = m_store.addItem(historyItem(store.attempt, store.result), store.attempt.userId);
                run(m_machine.earlierUserStored(store.attempt, stored));
            },
            [this](const Machine::Paste& text) { paste(text.text); },
            [this](const Machine::OpenChat& text) { openAIProvider(text.text); },
            [this](const Machine::RemoveFile& file) { removeRecording(file.file); },
            [this](const Machine::ReturnToIdleLater& later) { returnToIdleLater(later.delayMs, later.expected); },
            [this](const Machine::AnnounceRecordingStarted& started) { emit recordingStarted(started.mode); },
            [](const Machine::LogLine& line) { log(line.text); },
        },
        intent);
}

void DictationService::startRecorder()
{
    // Both failure kinds return early, so recorderStarted() is reached only when the recorder
    // runs. A permission that was never asked for is told apart from a failure, and the machine
    // gets the current status to choose the next step.
    try {
        m_recorder.startRecording();
    } catch (AudioRecorderService::RecordingError error) {
        if (error == AudioRecorderService::RecordingError::PermissionNotRequested)
            run(m_machine.permissionNotRequested(m_permission.authorizationStatus()));
        else
            run(m_machine.recorderFailed(caseName(error), AudioRecorderService::localizedDescription(error)));
        return;
    } catch (const AudioRecorderService::WriterError& error) {
        run(m_machine.recorderFailed(error.debugDescription(), error.reason));
        return;
    }
    // The user is noted at the start of the recording. upload() passes the user current at its end
    // as well, so a change of user in between can be noticed.
    run(m_machine.recorderStarted(m_store.currentUserId()));
}

void DictationService::requestPermission()
{
    // The answer may come after this service is gone, so the callback holds a QPointer and does
    // nothing when it has become null.
    m_recorder.requestPermission([self = QPointer(this)](bool granted) {
        if (self)
            self->run(self->m_machine.permissionAnswered(granted));
    });
}

void DictationService::startTimer(Timer timer)
{
    // Without this, starting a running timer would overwrite its id, and the old repeat could no
    // longer be cancelled.
    stopTimer(timer);
    Scheduler& scheduler = Scheduler::shared();
    // The enum's value is the index into m_timers, which has three slots. A new Timer needs a
    // larger array as well as a case below.
    Scheduler::TimerId& id = m_timers[size_t(timer)];
    switch (timer) {
    case Timer::Recording:
        id = scheduler.repeat(recordingTickMs, this, [this] { run(m_machine.recordingTick()); });
        break;
    case Timer::TranscriptionTimeout:
        m_transcriptionStartTime = scheduler.now();
        id = scheduler.repeat(transcriptionTickMs, this, [this] {
            if (!m_transcriptionStartTime)
                return;
            // Measured by the clock rather than by counting ticks, so late ticks do not stretch
            // the timeouts: one that runs 2500 ms after the start reports 2.5, even if it is only
            // the second.
            const double elapsed = double(m_transcriptionStartTime->msecsTo(Scheduler::shared().now())) / 1000.0;
            run(m_machine.transcriptionTick(elapsed));
        });
        break;
    case Timer::Undo:
        id = scheduler.repeat(undoTickMs, this, [this] { run(m_machine.undoTick()); });
        break;
    }
}

void DictationService::stopTimer(Timer timer)
{
    // A zero id means the timer is not running, and stopping it again does nothing.
    if (Scheduler::TimerId& id = m_timers[size_t(timer)])
        Scheduler::shared().cancel(std::exchange(id, 0));
    if (timer == Timer::TranscriptionTimeout)
        m_transcriptionStartTime.reset();
}

void DictationService::transcribe(const Machine::Transcribe& transcription)
{
    Attempt attempt;
    attempt.number = transcription.attempt;
    attempt.recording = transcription.recording;
    attempt.userId = transcription.userId;
    // One id names the whole attempt: the note in the store, the upload and the history entry all
    // use it, so they can be matched later.
    attempt.clientId = QUuid::createUuid();
    // Copied before the upload begins, so that a crash during the transfer still leaves the audio
    // in the user's folder, with a note in the store that points to it.
    attempt.historyCopy = saveAudioForHistory(transcription.recording, transcription.userId, attempt.clientId);
    // Only for audio the disk had refused and that could not be written out now either: the entry
    // then gives the recorder's first reason.
    if (const auto held = m_heldRecordings.constFind(transcription.recording);
        held != m_heldRecordings.cend() && !attempt.historyCopy)
        attempt.notKeptReason = held->reason;
    attempt.mode = transcription.mode;
    // An empty system prompt leaves attempt.prompt unset, so the upload can tell "no prompt" from
    // a text.
    const QString prompt = m_settings.activeDictationMode().systemPrompt;
    if (!prompt.isEmpty())
        attempt.prompt = prompt;
    // Must come before upload(): a coroutine runs at once up to its first suspension, so its
    // outcome could otherwise reach the machine before the attempt is known there.
    m_machine.attemptStarted(attempt);
    // Read here, on the main thread, where the settings live.
    upload(attempt, m_settings.customVocabulary());
}

// The parameters are taken by value because the coroutine outlives the caller's variables;
// references would dangle after the first suspension.
QCoro::Task<> DictationService::upload(Attempt attempt, QStringList vocabulary)
{
    QPointer<DictationService> self(this);
    std::optional<DictationResult> result;
    QString message;
    QString debugText;
    const QString clientId = attempt.clientId.toString(QUuid::WithoutBraces).toUpper();
    // Use this iterator only to start the upload. The entry can be removed while the transfer
    // runs, which would leave the iterator invalid after the co_await.
    const auto held = m_heldRecordings.constFind(attempt.recording);
    // The order of the handlers matters: DecodingError is a std::exception too, and in the general
    // handler its key path would be missing from debugText. `message` is meant for the user,
    // `debugText` for the log.
    try {
        if (held != m_heldRecordings.cend())
            result = co_await m_api.transcribeDictationAudio(held->audio, vocabulary, attempt.prompt, clientId);
        else
            result = co_await m_api.transcribeDictation(attempt.recording, vocabulary, attempt.prompt, clientId);
    } catch (const APIError& error) {
        message = error.text();
        debugText = error.debugDescription();
    } catch (const DecodingError& error) {
        message = QString::fromUtf8(error.what());
        debugText = error.description();
    } catch (const std::exception& error) {
        message = debugText = QString::fromUtf8(error.what());
    }
    // The service may have been destroyed during the transfer. From here on members are used, so
    // this check has to stay directly after the co_await.
    if (!self)
        co_return;
    if (result)
        run(m_machine.transcriptionSucceeded(attempt, *result, m_store.currentUserId()));
    else
        run(m_machine.transcriptionFailed(attempt, message, debugText));
    // The entry that holds the copy forgets its note once it is stored; an outcome no longer
    // awaited has removed the copy instead.
    if (attempt.historyCopy && !QFileInfo::exists(attempt.historyCopy->toLocalFile()))
        m_store.forgetUploadRecording(attempt.clientId, attempt.userId);
}

DictationHistoryItem DictationService::historyItem(const Attempt& attempt, const DictationResult& result) const
{
    DictationHistoryItem item;
    item.id = attempt.clientId;
    item.rawTranscript = result.rawTranscript;
    item.polishedText = result.polishedText;
    // The time the entry is made, after the transcription, not the time of speaking.
    item.createdAt = Scheduler::shared().now();
    // Only the file name is stored; the folder follows from the user. Without a copy the path
    // stays unset.
    if (attempt.historyCopy)
        item.audioFilePath = QFileInfo(attempt.historyCopy->toLocalFile()).fileName();
    item.durationMs = result.durationMs;
    return item;
}

DictationHistoryItem DictationService::failedItem(const Attempt& attempt, const QString& reason) const
{
    // Without a copy, the empty QUrl gives an empty file name, so the entry is still made but has
    // no audio to retry from.
    return DictationHistoryItem::failed(attempt.clientId, Scheduler::shared().now(),
                                        QFileInfo(attempt.historyCopy.value_or(QUrl()).toLocalFile()).fileName(),
                                        reason);
}

// Queued: should the user change before it runs, the item still goes to its own user.
void DictationService::addToHistoryLater(const DictationHistoryItem& item, const std::optional<QString>& userId)
{
    // The task captures the store and a copy of the item, not this service, so it still runs if
    // the service goes first. With the store as context, it ends with the store.
    Scheduler::shared().later(&m_store, [store = &m_store, userId, item] {
        if (!store->addItem(item, userId))
            log(item.isFailed() ? QStringLiteral("Could not store the failed dictation for its user")
                                : QStringLiteral("Could not store the transcript for its user; dropped"));
    });
}

void DictationService::paste(const QString& text)
{
    if (m_settings.autoPasteAfterDictation())
        m_accessibility.pasteText(text);
}

std::optional<QUrl> DictationService::saveAudioForHistory(const QUrl& recording, const std::optional<QString>& userId,
                                                          const QUuid& clientId, QString* error)
{
    // Without a folder for this user nothing is noted or copied, and `error` keeps the value it
    // had.
    const QString folder = DictationStore::userStorageDirectory(userId);
    if (folder.isEmpty())
        return std::nullopt;
    DictationStore::makeUserStorageDirectory(userId);
    const QString name = historyFileName(Scheduler::shared().now());
    const QString copy = folder + QLatin1Char('/') + name;
    // Noted before the file exists, so a crash between the two steps leaves a note without a file
    // rather than a file nobody knows of. A failed copy takes the note back.
    m_store.noteUploadRecording(clientId, name, userId);
    QString why;
    if (!keepCopy(recording, copy, why)) {
        m_store.forgetUploadRecording(clientId, userId);
        log(QStringLiteral("Failed to save audio for history: ") + why);
        if (error)
            *error = why;
        return std::nullopt;
    }
    return QUrl::fromLocalFile(copy);
}

bool DictationService::keepCopy(const QUrl& recording, const QString& copy, QString& error) const
{
    // Held audio comes first, because its address has no complete file behind it to link or copy.
    if (const auto held = m_heldRecordings.constFind(recording); held != m_heldRecordings.cend())
        return Files::writeAtomically(copy, held->audio, &error);
    const QString source = recording.toLocalFile();
    if (Files::link(source, copy))
        return true;
    // Reached when linking fails, for instance across file systems. QFile::copy() does not
    // overwrite, so a name already taken counts as a failure too.
    QFile file(source);
    if (file.copy(copy))
        return true;
    error = file.errorString();
    return false;
}

void DictationService::removeRecording(const QUrl& recording)
{
    // Dropping held audio is enough, as there is no file to delete. Otherwise only this name goes:
    // the history's copy is a second name or a file of its own, and it stays.
    if (!m_heldRecordings.remove(recording))
        QFile::remove(recording.toLocalFile());
}

void DictationService::playSound(const QString& name, double volume)
{
    if (m_settings.dictationSoundEffectsEnabled())
        m_sounds.play(name, volume);
}

void DictationService::openAIProvider(const QString& text)
{
    const AIProvider provider = m_settings.commandModeProvider();
    const QString name = rawValue(provider);
    if (const std::optional<QUrl> chat = chatURL(provider, text)) {
        m_urlOpener.open(*chat);
        log(QStringLiteral("Opened ") + name + QStringLiteral(" with query"));
        return;
    }
    // Without an address that carries the text, it goes to the clipboard, before the page opens,
    // so that the user can paste it there.
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    m_urlOpener.open(chatStartPage(provider));
    log(QStringLiteral("Copied to clipboard and opened ") + name);
}

void DictationService::returnToIdleLater(qint64 delayMs, State::Kind expected)
{
    // This delay is not cancelled when the state moves on, so `expected` tells idleDue() which
    // state it was meant to end.
    Scheduler::shared().schedule(delayMs, this, [this, expected] { run(m_machine.idleDue(expected)); });
}

// A recording that still holds audio is kept as a failed dictation's is: in the dictation folder
// of the user signed in at start (the one who most likely spoke), named for when it was last
// written, with a failed entry in that user's history to retry or delete it from.
void DictationService::keepUnfinishedRecordings()
{
    const QStringList recordings = m_recorder.recoverLeftoverRecordings();
    if (recordings.isEmpty())
        return;
    // The user may not be known yet at start, so the files stay where they are until then.
    m_store.whenSessionKnown(this, [store = &m_store, recordings](const std::optional<QString>& userId) {
        DictationStore::makeUserStorageDirectory(userId);
        for (const QString& recording : recordings) {
            // Read before the rename, while this path still exists. It serves both as the name's
            // time and as the entry's.
            const QDateTime spokenAt = QFileInfo(recording).lastModified();
            const QString name = historyFileName(spokenAt);
            const QString kept = DictationStore::userStorageDirectory(userId) + QLatin1Char('/') + name;
            // QFile::rename() does not overwrite an existing file. On failure the recording stays
            // where it was, and the loop goes on with the next one.
            if (!QFile::rename(recording, kept)) {
                log(QStringLiteral("Could not keep the recording of an unfinished dictation: ") + recording);
                continue;
            }
            log(QStringLiteral("Kept the recording of an unfinished dictation at ") + kept);
            const DictationHistoryItem item = DictationHistoryItem::failed(
                QUuid::createUuid(), spokenAt, name, QStringLiteral("Kelvora quit during the recording"));
            if (!store->addItem(item, userId))
                log(QStringLiteral("Could not store the failed dictation for its user"));
        }
    });
}

void DictationService::publish()
{
    // Kept out of the || below, which would skip the exchange when the state has changed too and
    // leave the old count to cause an extra signal later. A count going from 1 to 2 with the same
    // error text still emits stateChanged, so the repeated failure is noticed.
    const bool failedAgain = std::exchange(m_publishedFailureCount, m_machine.failureCount()) != m_machine.failureCount();
    if (std::exchange(m_publishedState, state()) != state() || failedAgain)
        emit stateChanged();
    // exchange() stores the new value and returns the old one: with 3 published and 4 current, it
    // compares 3 with 4 and emits. Storing before emitting matters, because a slot that calls back
    // into run() then finds the value already published and does not announce it twice.
    if (std::exchange(m_publishedRecordingDuration, recordingDuration()) != recordingDuration())
        emit recordingDurationChanged();
    if (std::exchange(m_publishedUndoCountdown, undoCountdown()) != undoCountdown())
        emit undoCountdownChanged();
    if (std::exchange(m_publishedLastResult, lastResult()) != lastResult())
        emit lastResultChanged();
}
