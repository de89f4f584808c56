#include "services/DictationService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPointer>

#include "foundation/Log.h"
#include "foundation/Text.h"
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
#include "services/DictationStore.h"

namespace {

const QString tag = QStringLiteral("Dictation");

void log(const QString& message)
{
    Log::line(tag, message);
}

using Kind = DictationService::State::Kind;
using Mode = DictationService::RecordingMode;

Kind recordingKind(Mode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return Kind::RecordingHandsFree;
    case Mode::Command:
        return Kind::RecordingCommand;
    case Mode::Normal:
        break;
    }
    return Kind::Recording;
}

Kind transcribingKind(Mode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return Kind::TranscribingHandsFree;
    case Mode::Command:
        return Kind::TranscribingCommand;
    case Mode::Normal:
        break;
    }
    return Kind::Transcribing;
}

void removeFile(const std::optional<QUrl>& file)
{
    if (file)
        QFile::remove(file->toLocalFile());
}

QUrl chatStartPage(AIProvider provider)
{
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
    QString name =
        QString::fromLatin1(QMetaEnum::fromType<AudioRecorderService::RecordingError>().valueToKey(int(error)));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name;
}

} // namespace

bool DictationService::State::isRecording() const
{
    return kind == Kind::Recording || kind == Kind::RecordingHandsFree || kind == Kind::RecordingCommand ||
           kind == Kind::RecordingWarning;
}

bool DictationService::State::isTranscribing() const
{
    return kind == Kind::Transcribing || kind == Kind::TranscribingHandsFree || kind == Kind::TranscribingCommand ||
           kind == Kind::TranscribingSlow;
}

bool DictationService::State::isCancelled() const
{
    return kind == Kind::Cancelled || kind == Kind::CancelledWhileTranscribing;
}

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
    // A microphone that goes away ends the recording; what it heard until then is transcribed.
    connect(&m_recorder, &AudioRecorderService::recordingFailed, this, [this](AudioRecorderService::RecordingError error) {
        if (!m_state.isRecording())
            return;
        log(QStringLiteral("Recording ended: ") + caseName(error));
        stopRecording();
    });
}

// The output is never left muted by a dictation that the program's end cut short.
DictationService::~DictationService()
{
    restoreSystemAudio();
}

QString DictationService::modeName(RecordingMode mode)
{
    switch (mode) {
    case Mode::HandsFree:
        return QStringLiteral("handsFree");
    case Mode::Command:
        return QStringLiteral("command");
    case Mode::Normal:
        break;
    }
    return QStringLiteral("normal");
}

QString DictationService::historyFileName(const QDateTime& at)
{
    QString seconds = QString::number(double(at.toMSecsSinceEpoch()) / 1000.0, 'f', QLocale::FloatingPointShortest);
    if (!seconds.contains(QLatin1Char('.')))
        seconds += QStringLiteral(".0");
    return QStringLiteral("dictation_") + seconds + QStringLiteral(".m4a");
}

void DictationService::toggleRecording()
{
    toggle(Mode::Normal);
}

void DictationService::toggleHandsFree()
{
    toggle(Mode::HandsFree);
}

void DictationService::toggleCommandMode()
{
    toggle(Mode::Command);
}

// Any toggle stops any recording; from a cancelled state it gives up the undo first.
void DictationService::toggle(RecordingMode mode)
{
    if (m_state.isTranscribing())
        return;
    if (m_state.isRecording()) {
        stopRecording();
        return;
    }
    if (m_state.isCancelled())
        dismissUndo();
    start(mode);
}

void DictationService::startPushToTalk()
{
    if (m_state.kind == Kind::Idle || m_state.kind == Kind::Done || m_state.kind == Kind::Error)
        start(Mode::Normal);
}

bool DictationService::takeOverHandsFree(RecordingMode mode)
{
    if (m_currentMode != Mode::HandsFree || !(m_isStartPending || m_state.kind == Kind::RecordingHandsFree))
        return false;
    m_currentMode = mode;
    if (!m_isStartPending)
        setState({recordingKind(mode), {}});
    log(QStringLiteral("Hands-free recording taken over (mode: %1)").arg(modeName(mode)));
    return true;
}

// The recording begins on a later turn, so a toggle returns before the state changes.
void DictationService::start(RecordingMode mode)
{
    m_currentMode = mode;
    if (m_isStartPending)
        return;
    m_isStartPending = true;
    Scheduler::shared().later(this, [this] {
        m_isStartPending = false;
        beginRecording();
    });
}

void DictationService::beginRecording()
{
    QUrl recording;
    try {
        recording = m_recorder.startRecording();
    } catch (AudioRecorderService::RecordingError error) {
        if (error == AudioRecorderService::RecordingError::PermissionNotRequested) {
            setState({Kind::Idle, {}});
            switch (m_permission.authorizationStatus()) {
            case MicrophonePermission::Status::NotDetermined:
                m_recorder.requestPermission([self = QPointer(this)](bool granted) {
                    if (!self)
                        return;
                    if (granted)
                        self->beginRecording();
                    else
                        self->setState(State::error(QStringLiteral("Microphone permission denied")));
                });
                return;
            case MicrophonePermission::Status::Authorized:
                m_recorder.setHasPermission(true);
                beginRecording();
                return;
            case MicrophonePermission::Status::Denied:
            case MicrophonePermission::Status::Restricted:
                m_recorder.setHasPermission(false);
                setState(State::error(QStringLiteral("Microphone permission denied")));
                return;
            }
        }
        m_outputMute.cancelDelay();
        setState(State::error(AudioRecorderService::localizedDescription(error)));
        log(QStringLiteral("Failed to start: ") + caseName(error));
        return;
    }
    m_recordingUserId = m_store.currentUserId();
    setRecordingDuration(0);
    setState({recordingKind(m_currentMode), {}});
    startRecordingTimer();
    playSound(QStringLiteral("Tink"), 0.3);
    muteAudioAfterDelay();
    log(QStringLiteral("Recording started (mode: %1)").arg(modeName(m_currentMode)));
    emit recordingStarted(m_currentMode);
}

void DictationService::startRecordingTimer()
{
    stopTimer(m_recordingTimer);
    m_recordingTimer = Scheduler::shared().repeat(recordingTickMs, this, [this] { recordingTick(); });
}

void DictationService::recordingTick()
{
    setRecordingDuration(m_recordingDuration + 1);
    if (m_recordingDuration >= recordingWarningTime && m_recordingDuration < maxRecordingDuration)
        setState(State::recordingWarning(QStringLiteral("%1s left").arg(qint64(maxRecordingDuration - m_recordingDuration))));
    if (m_recordingDuration >= maxRecordingDuration) {
        log(QStringLiteral("Max recording duration reached, auto-stopping"));
        stopRecording();
    }
}

void DictationService::stopRecording()
{
    stopTimer(m_recordingTimer);
    restoreSystemAudio();
    const std::optional<QUrl> recording = m_recorder.stopRecording();
    if (!recording) {
        setState(State::error(QStringLiteral("No recording to process")));
        return;
    }
    setState({transcribingKind(m_currentMode), {}});
    playSound(QStringLiteral("Pop"), 0.4);
    m_transcriptionStartTime = Scheduler::shared().now();
    startTranscriptionTimeoutTimer();
    log(QStringLiteral("Processing (mode: %1)...").arg(modeName(m_currentMode)));
    transcribe(*recording, m_recordingUserId);
}

void DictationService::transcribe(const QUrl& recording, const std::optional<QString>& userId)
{
    Attempt attempt;
    attempt.number = ++m_attemptCount;
    attempt.recording = recording;
    attempt.userId = userId;
    attempt.historyCopy = saveAudioForHistory(recording, userId);
    attempt.mode = m_currentMode;
    const QString prompt = m_settings.activeDictationMode().systemPrompt;
    if (!prompt.isEmpty())
        attempt.prompt = prompt;
    attempt.clientId = QUuid::createUuid();
    m_awaitedAttempt = attempt;
    // Read here, on the main thread, where the settings live.
    upload(attempt, m_settings.customVocabulary());
}

QCoro::Task<> DictationService::upload(Attempt attempt, QStringList vocabulary)
{
    QPointer<DictationService> self(this);
    std::optional<DictationResult> result;
    QString message;
    QString debugText;
    try {
        result = co_await m_api.transcribeDictation(attempt.recording, vocabulary, attempt.prompt,
                                                    attempt.clientId.toString(QUuid::WithoutBraces).toUpper());
    } catch (const APIError& error) {
        message = error.text();
        debugText = error.debugDescription();
    } catch (const std::exception& error) {
        message = debugText = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!m_awaitedAttempt || m_awaitedAttempt->number != attempt.number) {
        log(QStringLiteral("Dropped the outcome of an attempt no longer awaited"));
        if (!m_settledAttempts.remove(attempt.number))
            dropAttempt(attempt);
        co_return;
    }
    m_awaitedAttempt.reset();
    if (result)
        handleTranscriptionSuccess(attempt, *result);
    else
        handleTranscriptionError(attempt, message, debugText);
}

void DictationService::handleTranscriptionSuccess(const Attempt& attempt, const DictationResult& result)
{
    stopTranscriptionTimeout();
    const DictationHistoryItem item = historyItem(attempt, result);
    if (attempt.userId != m_store.currentUserId()) {
        keepForEarlierUser(attempt, item);
        return;
    }
    m_lastResult = result;
    setState({Kind::Done, {}});
    setRecordingDuration(0);

    // Queued: should the user change before it runs, the item still goes to its own user.
    Scheduler::shared().later(&m_store, [store = &m_store, userId = attempt.userId, item] {
        if (!store->addItem(item, userId))
            log(QStringLiteral("Could not store the transcript for its user; dropped"));
    });

    if (attempt.mode == Mode::Command)
        openAIProvider(result.polishedText);
    else if (m_settings.autoPasteAfterDictation())
        m_accessibility.pasteText(result.polishedText);

    removeFile(attempt.recording);
    returnToIdleLater(doneToIdleMs, [](const State& state) { return state.kind == Kind::Done; });
    log(QStringLiteral("Success (%1): %2...").arg(modeName(attempt.mode), Text::prefix(result.polishedText, 50)));
}

DictationHistoryItem DictationService::historyItem(const Attempt& attempt, const DictationResult& result) const
{
    DictationHistoryItem item;
    item.id = attempt.clientId;
    item.rawTranscript = result.rawTranscript;
    item.polishedText = result.polishedText;
    item.createdAt = Scheduler::shared().now();
    if (attempt.historyCopy)
        item.audioFilePath = QFileInfo(attempt.historyCopy->toLocalFile()).fileName();
    item.durationMs = result.durationMs;
    return item;
}

// Another user (or nobody) is signed in now: the transcript is neither shown, pasted nor kept
// as the last result, and it never enters the current user's history.
void DictationService::keepForEarlierUser(const Attempt& attempt, const DictationHistoryItem& item)
{
    setState({Kind::Idle, {}});
    setRecordingDuration(0);
    const QString owner = attempt.userId.value_or(QStringLiteral("nil"));
    if (m_store.addItem(item, attempt.userId)) {
        removeFile(attempt.recording);
        log(QStringLiteral("Transcript stored for user %1, who is no longer signed in").arg(owner));
    } else {
        log(QStringLiteral("Transcript of user %1 could not be stored; dropped").arg(owner));
        keepRecording(attempt);
    }
}

void DictationService::handleTranscriptionError(const Attempt& attempt, const QString& message,
                                                const QString& debugText)
{
    stopTranscriptionTimeout();
    setState(State::error(message));
    setRecordingDuration(0);
    log(QStringLiteral("Error: ") + debugText);
    keepRecording(attempt);
    returnToIdleLater(errorToIdleMs, [](const State& state) { return state.kind == Kind::Error; });
}

void DictationService::keepRecording(const Attempt& attempt)
{
    QString kept = attempt.recording.toLocalFile();
    if (attempt.historyCopy) {
        if (attempt.recording != m_pendingCancelURL)
            removeFile(attempt.recording);
        kept = attempt.historyCopy->toLocalFile();
    }
    log(QStringLiteral("Kept the recording at ") + kept);
}

void DictationService::dropAttempt(const Attempt& attempt)
{
    const bool inUse = attempt.recording == m_pendingCancelURL ||
                       (m_awaitedAttempt && m_awaitedAttempt->recording == attempt.recording);
    if (!inUse)
        removeFile(attempt.recording);
    removeFile(attempt.historyCopy);
}

void DictationService::startTranscriptionTimeoutTimer()
{
    stopTimer(m_transcriptionTimeoutTimer);
    m_transcriptionTimeoutTimer = Scheduler::shared().repeat(1000, this, [this] { checkTranscriptionTimeout(); });
}

void DictationService::checkTranscriptionTimeout()
{
    if (!m_transcriptionStartTime)
        return;
    const double elapsed = double(m_transcriptionStartTime->msecsTo(Scheduler::shared().now())) / 1000.0;
    if (elapsed >= transcriptionTimeout && m_state.kind == Kind::Transcribing)
        setState({Kind::TranscribingSlow, {}});
    if (elapsed >= transcriptionHardTimeout) {
        stopTranscriptionTimeout();
        // The upload's own limit is longer, so this decides; its late outcome changes nothing.
        if (const std::optional<Attempt> attempt = std::exchange(m_awaitedAttempt, std::nullopt)) {
            m_settledAttempts.insert(attempt->number);
            keepRecording(*attempt);
        }
        setState(State::error(QStringLiteral("Request timed out. Check your connection and try again.")));
    }
}

void DictationService::stopTranscriptionTimeout()
{
    stopTimer(m_transcriptionTimeoutTimer);
    m_transcriptionStartTime.reset();
}

void DictationService::cancelRecording()
{
    stopTimer(m_recordingTimer);
    restoreSystemAudio();
    if (const std::optional<QUrl> recording = m_recorder.stopRecording()) {
        discardPendingRecording();
        m_pendingCancelURL = recording;
        m_pendingCancelUserId = m_recordingUserId;
    }
    setRecordingDuration(0);
    setState({Kind::Cancelled, {}});
    setUndoCountdown(undoDuration);
    startUndoTimer();
    playSound(QStringLiteral("Tink"), 0.3);
    log(QStringLiteral("Cancelled with undo option"));
}

// The cancelled attempt's own recording is what an undo transcribes again.
void DictationService::cancelTranscription()
{
    stopTranscriptionTimeout();
    if (m_awaitedAttempt && !m_pendingCancelURL) {
        m_pendingCancelURL = m_awaitedAttempt->recording;
        m_pendingCancelUserId = m_awaitedAttempt->userId;
    }
    m_awaitedAttempt.reset();
    setState({Kind::CancelledWhileTranscribing, {}});
    setUndoCountdown(undoDuration);
    startUndoTimer();
    log(QStringLiteral("Transcription cancelled with undo option"));
}

void DictationService::startUndoTimer()
{
    stopTimer(m_undoTimer);
    m_undoTimer = Scheduler::shared().repeat(undoTickMs, this, [this] { undoTick(); });
}

void DictationService::undoTick()
{
    setUndoCountdown(m_undoCountdown - 0.1);
    if (m_undoCountdown <= 0) {
        stopTimer(m_undoTimer);
        discardPendingRecording();
        setState({Kind::Idle, {}});
    }
}

void DictationService::undoCancel()
{
    stopTimer(m_undoTimer);
    const std::optional<QUrl> kept = std::exchange(m_pendingCancelURL, std::nullopt);
    if (!kept) {
        setState({Kind::Idle, {}});
        return;
    }
    setState({Kind::Transcribing, {}});
    m_transcriptionStartTime = Scheduler::shared().now();
    startTranscriptionTimeoutTimer();
    transcribe(*kept, m_pendingCancelUserId);
    log(QStringLiteral("Undo - resuming transcription"));
}

void DictationService::dismissUndo()
{
    stopTimer(m_undoTimer);
    discardPendingRecording();
    setState({Kind::Idle, {}});
}

void DictationService::discardPendingRecording()
{
    removeFile(std::exchange(m_pendingCancelURL, std::nullopt));
}

void DictationService::muteAudioAfterDelay()
{
    if (m_settings.muteMusicWhileDictating())
        m_outputMute.muteAfterDelay();
}

void DictationService::restoreSystemAudio()
{
    m_outputMute.restore();
}

std::optional<QUrl> DictationService::saveAudioForHistory(const QUrl& recording, const std::optional<QString>& userId)
{
    const QString folder = DictationStore::userStorageDirectory(userId);
    if (folder.isEmpty())
        return std::nullopt;
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + historyFileName(Scheduler::shared().now());
    QFile source(recording.toLocalFile());
    if (!source.copy(copy)) {
        log(QStringLiteral("Failed to save audio for history: ") + source.errorString());
        return std::nullopt;
    }
    return QUrl::fromLocalFile(copy);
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
    m_pasteboard.clearContents();
    m_pasteboard.setString(text);
    m_urlOpener.open(chatStartPage(provider));
    log(QStringLiteral("Copied to clipboard and opened ") + name);
}

void DictationService::returnToIdleLater(qint64 delayMs, bool (*stillExpected)(const State&))
{
    Scheduler::shared().schedule(delayMs, this, [this, stillExpected] {
        if (stillExpected(m_state))
            setState({Kind::Idle, {}});
    });
}

void DictationService::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void DictationService::setRecordingDuration(double seconds)
{
    if (seconds == m_recordingDuration)
        return;
    m_recordingDuration = seconds;
    emit recordingDurationChanged();
}

void DictationService::setUndoCountdown(double seconds)
{
    if (seconds == m_undoCountdown)
        return;
    m_undoCountdown = seconds;
    emit undoCountdownChanged();
}

void DictationService::stopTimer(Scheduler::TimerId& timer)
{
    if (timer)
        Scheduler::shared().cancel(std::exchange(timer, 0));
}
