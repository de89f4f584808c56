/*
 * Turns dictation and read-aloud changes into the state, size, mouse handling and fading of one
 * pill window. A state is shown through present(), which drops any pending hide or unfinished
 * fade; hide() starts a fade, and the state becomes Hidden only when fadeFinished() runs. While a
 * dictation is active, read-aloud loading is not shown and playing only changes the window, though
 * a read-aloud error does cover the pill for a while. Timed pills share one hide timer. The undo
 * hotkey is held only while the pill and the latest dictation state both say cancelled.
 */
#include "panels/FloatingHUDController.h"

#include <cmath>

#include "foundation/Log.h"
#include "panels/ErrorPillLayout.h"
#include "panels/PanelWindow.h"
#include "panels/PillIndicatorView.h"
#include "services/DictationService.h"
#include "services/InstantTTSService.h"

namespace {
const QString tag = QStringLiteral("HUD");
using Kind = FloatingHUDController::HUDState::Kind;
using DictationKind = FloatingHUDController::DictationState::Kind;

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool isActiveDictation(const FloatingHUDController::DictationState& state)
{
    return state.isRecording() || state.isTranscribing();
}

// The HUD state that mirrors a dictation state of the same name.
Kind mirroredKind(DictationKind kind)
{
    switch (kind) {
    case DictationKind::RecordingHandsFree: return Kind::RecordingHandsFree;
    case DictationKind::RecordingCommand: return Kind::RecordingCommand;
    case DictationKind::Transcribing: return Kind::Transcribing;
    case DictationKind::TranscribingHandsFree: return Kind::TranscribingHandsFree;
    case DictationKind::TranscribingCommand: return Kind::TranscribingCommand;
    case DictationKind::Cancelled: return Kind::Cancelled;
    case DictationKind::CancelledWhileTranscribing: return Kind::CancelledWhileTranscribing;
    // Of the kinds passed in below, only Recording lands here. A new kind passed without a case of
    // its own would show as a plain recording.
    default: return Kind::Recording;
    }
}

// The states that dictation going idle clears away; an error keeps its own hide.
bool endsWithDictation(Kind kind)
{
    // Playing and Generating belong to read-aloud, so the end of a dictation must not take them
    // away.
    switch (kind) {
    case Kind::Hidden:
    case Kind::Playing:
    case Kind::Error:
    case Kind::Generating: return false;
    default: return true;
    }
}
} // namespace

FloatingHUDController::FloatingHUDController(PanelWindow& window, Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_window(window), m_scheduler(scheduler)
{
    m_window.reserve(largestSize());
    // displayText() is computed from the state and the warning message, so a change of either has
    // to announce it.
    for (auto signal : {&FloatingHUDController::stateChanged, &FloatingHUDController::warningMessageChanged})
        connect(this, signal, this, &FloatingHUDController::displayTextChanged);
}

QString FloatingHUDController::displayText() const
{
    switch (m_state.kind) {
    case Kind::Generating:
    case Kind::RecordingWarning: return m_state.message;
    case Kind::Hidden: return {};
    case Kind::Playing: return QStringLiteral("Playing");
    case Kind::Error: return m_warningMessage.isEmpty() ? QStringLiteral("Something went wrong") : m_warningMessage;
    case Kind::Recording:
    case Kind::RecordingHandsFree:
    case Kind::RecordingCommand: return QStringLiteral("Listening");
    case Kind::Transcribing:
    case Kind::TranscribingHandsFree:
    case Kind::TranscribingCommand: return {};
    case Kind::TranscribingSlow: return QStringLiteral("Taking longer than usual...");
    case Kind::DictationDone: return {};
    case Kind::Cancelled:
    case Kind::CancelledWhileTranscribing: return QStringLiteral("Cancelled");
    }
    // Without a default case above, the compiler can point out a kind that has no text chosen for
    // it.
    return {};
}

FloatingHUDController::~FloatingHUDController()
{
    // The key handlers capture this, so their tokens are given back before the object goes, as is
    // the hotkey if it was taken.
    cancelPendingHide();
    if (m_undoKeyTaken && m_undoHotkeys)
        m_undoHotkeys->unregisterHotkey(undoHotkeyID);
    if (m_keyMonitor) {
        for (KeyEventMonitor::Token token : m_keyTokens)
            m_keyMonitor->removeMonitor(token);
    }
}

void FloatingHUDController::observe(DictationService& dictation, InstantTTSService& readAloud)
{
    // stateChanged carries no state: read it while the signal runs, or a quick `done` that is
    // already followed by `idle` would be skipped.
    connect(&dictation, &DictationService::stateChanged, this, [this, &dictation] { handleDictationState(dictation.state()); });
    connect(&dictation, &DictationService::undoCountdownChanged, this,
            [this, &dictation] { setUndoCountdown(dictation.undoCountdown()); });
    // Whichever of the three signals fires, all three values are read afresh, so updateTTSState()
    // gets the whole picture.
    const auto deliverReadAloud = [this, &readAloud] {
        updateTTSState(readAloud.isLoading(), readAloud.isSpeaking(), readAloud.error().has_value());
    };
    for (auto signal : {&InstantTTSService::isLoadingChanged, &InstantTTSService::isSpeakingChanged,
                        &InstantTTSService::errorChanged})
        connect(&readAloud, signal, this, deliverReadAloud);
    // The signals report changes only, so the present values are delivered once by hand. Dictation
    // goes first, because updateTTSState() needs to know whether one is active.
    handleDictationState(dictation.state());
    setUndoCountdown(dictation.undoCountdown());
    deliverReadAloud();
}

void FloatingHUDController::installKeyMonitors(KeyEventMonitor& monitor, Requests requests)
{
    m_keyMonitor = &monitor;
    // Stored before the handlers are added, since they call straight into these callbacks.
    m_requests = std::move(requests);
    // The global monitor may give no token; Escape then still works through the local handler. Its
    // result is dropped here, whereas the local handlers return whether they took the key.
    if (const auto token = monitor.addGlobalMonitor([this](const KeyEvent& event) { handleEscape(event, true); }))
        m_keyTokens.append(*token);
    m_keyTokens.append(monitor.addLocalConsumingHandler([this](const KeyEvent& event) { return handleEscape(event, false); }));
    m_keyTokens.append(monitor.addLocalConsumingHandler([this](const KeyEvent& event) { return handleSpeedKey(event); }));
}

void FloatingHUDController::installUndoKey(HotkeyRegistrar& hotkeys)
{
    m_undoHotkeys = &hotkeys;
    connect(&hotkeys, &HotkeyRegistrar::pressed, this, &FloatingHUDController::handleHotkey);
    // Covers a cancelled pill that is already on screen when the registrar arrives.
    followUndoKey();
}

QString FloatingHUDController::undoKeyName() const
{
    return m_undoKeyTaken ? QString(undoKeyText) : QString();
}

void FloatingHUDController::followUndoKey()
{
    // Both conditions count. On a cancel, m_dictationState changes first and the key is taken once
    // setState() shows the pill; on Idle the key is given back at once, while the pill is still
    // fading.
    const bool cancelledPill = m_state.kind == Kind::Cancelled || m_state.kind == Kind::CancelledWhileTranscribing;
    const bool wanted = m_undoHotkeys && cancelledPill && m_dictationState.isCancelled();
    // Remembers the wish, not the outcome: a key that could not be registered is neither tried nor
    // logged again until the pill has gone and another cancel comes.
    if (std::exchange(m_undoKeyWanted, wanted) == wanted)
        return;
    const bool wasTaken = m_undoKeyTaken;
    if (wanted) {
        m_undoKeyTaken = m_undoHotkeys->install() && m_undoHotkeys->registerHotkey(undoHotkeyID, undoKey, undoKeyModifier);
        if (!m_undoKeyTaken)
            Log::line(tag, QStringLiteral("Undo key %1 not available").arg(undoKeyText));
    } else if (std::exchange(m_undoKeyTaken, false) && m_undoHotkeys) {
        m_undoHotkeys->unregisterHotkey(undoHotkeyID);
    }
    // A failed registration leaves the value false, so nothing is announced.
    if (wasTaken != m_undoKeyTaken)
        emit undoKeyNameChanged();
}

// A press read just after the undo ended (its key is given back by then) finds nothing to undo.
void FloatingHUDController::handleHotkey(quint32 id)
{
    if (id != undoHotkeyID || !m_undoKeyTaken || !m_requests.undoCancel)
        return;
    if (m_requests.dictationState && !m_requests.dictationState().isCancelled())
        return;
    m_requests.undoCancel();
}

bool FloatingHUDController::handleEscape(const KeyEvent& event, bool fromGlobalMonitor)
{
    // A held Escape acts once; its repeats go on to the window, unlike those of the speed key.
    if (event.type != KeyEvent::Type::KeyDown || event.virtualKeyCode != escapeKeyCode || event.isRepeat)
        return false;
    // Raw events also report keys typed into our own windows, which the local handler takes.
    if (fromGlobalMonitor && m_requests.ownsKeyboardFocus && m_requests.ownsKeyboardFocus())
        return false;
    // Read through the callback at the moment of the press. With neither a recording nor a
    // transcription to cancel, the result is false and Escape keeps its usual meaning.
    const DictationState state = m_requests.dictationState();
    if (state.isRecording()) {
        m_requests.cancelRecording();
        return true;
    }
    if (state.isTranscribing()) {
        m_requests.cancelTranscription();
        return true;
    }
    return false;
}

bool FloatingHUDController::handleSpeedKey(const KeyEvent& event)
{
    if (event.type != KeyEvent::Type::KeyDown || event.virtualKeyCode != speedBoostKeyCode)
        return false;
    // Outside these conditions the key passes on, so that typing the letter still works.
    if (!m_isHovering || !m_requests.isSpeaking())
        return false;
    // A held G toggles once; its repeats are still kept from the window.
    if (!event.isRepeat)
        m_requests.toggleSpeedBoost();
    return true;
}

void FloatingHUDController::setState(const HUDState& state)
{
    if (m_state == state)
        return;
    // Has to be worked out before m_state is overwritten. One error following another keeps the
    // words just set for the new one.
    const bool errorGoes = m_state.kind == Kind::Error && state.kind != Kind::Error;
    m_state = state;
    // Before the pill redraws: what it says of its Undo depends on the key.
    followUndoKey();
    emit stateChanged();
    // The words an error kept past its dictation's end go with it.
    if (errorGoes)
        setWarningMessage(m_dictationState.message);
}

void FloatingHUDController::setGeneratingMessage(const QString& message)
{
    if (m_generatingMessage == message)
        return;
    m_generatingMessage = message;
    emit generatingMessageChanged();
}

void FloatingHUDController::setWarningMessage(const QString& message)
{
    if (m_warningMessage == message)
        return;
    m_warningMessage = message;
    emit warningMessageChanged();
}

void FloatingHUDController::setIsTTSActive(bool active)
{
    if (std::exchange(m_isTTSActive, active) != active)
        emit isTTSActiveChanged();
}

void FloatingHUDController::setIsDictationActive(bool active)
{
    if (std::exchange(m_isDictationActive, active) != active)
        emit isDictationActiveChanged();
}

void FloatingHUDController::setIsHovering(bool hovering)
{
    if (std::exchange(m_isHovering, hovering) != hovering)
        emit isHoveringChanged();
}

void FloatingHUDController::setUndoCountdown(double seconds)
{
    // A full undoSeconds gives 1 and half of it 0.5. A non-finite value becomes 0, because a
    // stored NaN would never equal itself and the signal would be emitted on every call.
    const double progress = std::isfinite(seconds) ? seconds / undoSeconds : 0.0;
    if (progress == m_undoProgress)
        return;
    m_undoProgress = progress;
    emit undoProgressChanged();
}

void FloatingHUDController::present(const HUDState& state, QSize size, bool takesMouse, int durationMs)
{
    // A newer state outlives an older one's pending hide and its unfinished fade.
    cancelPendingHide();
    // The fade's callback is not cancelled but outdated: if hide() handed it generation 5, the
    // count is now 6 and fadeFinished(5) returns at once.
    if (std::exchange(m_fading, false))
        ++m_fadeGeneration;
    // The wish for the compact size belonged to the fade just dropped; kept, it would resize the
    // window after some later, unrelated fade.
    m_compactOnceHidden = false;
    setState(state);
    m_window.setIgnoresMouseEvents(!takesMouse);
    m_window.layout(size, durationMs);
    // An interrupted fade may have left the window partly transparent.
    m_window.setAlpha(1.0);
    m_window.orderFront();
}

void FloatingHUDController::handleDictationState(const DictationState& dictation)
{
    // Stored first, because followUndoKey() and setState() read it, and scheduledHideFired()
    // replays it.
    m_dictationState = dictation;
    followUndoKey();
    setIsDictationActive(isActiveDictation(dictation));
    switch (dictation.kind) {
    case DictationKind::RecordingWarning:
        setWarningMessage(dictation.message);
        present(HUDState::recordingWarning(dictation.message), warningSize, true);
        return;
    case DictationKind::Error:
        // The words come before present(), because errorSize() measures m_warningMessage.
        setWarningMessage(dictation.message);
        present({Kind::Error, {}}, errorSize(), true);
        scheduleHide(dictationErrorHideMs);
        return;
    case DictationKind::Recording:
    case DictationKind::RecordingHandsFree:
    case DictationKind::RecordingCommand:
        present({mirroredKind(dictation.kind), {}}, recordingSize(), true);
        return;
    case DictationKind::Transcribing:
    case DictationKind::TranscribingHandsFree:
    case DictationKind::TranscribingCommand:
        present({mirroredKind(dictation.kind), {}}, transcribingSize, true);
        return;
    case DictationKind::TranscribingSlow:
        present({Kind::TranscribingSlow, {}}, warningSize, true);
        return;
    case DictationKind::Done:
        // Takes no mouse input, as there is nothing to press on a finished dictation.
        present({Kind::DictationDone, {}}, compactSize, false);
        scheduleHide(dictationDoneHideMs);
        return;
    case DictationKind::Cancelled:
    case DictationKind::CancelledWhileTranscribing:
        // No hide is scheduled, so the pill stays until a later state such as Idle takes it away.
        present({mirroredKind(dictation.kind), {}}, cancelledSize, true, cancelledLayoutMs);
        return;
    case DictationKind::Idle:
        // hide() leaves m_state as it is until the fade ends, so a warning, whose words are part
        // of its state, keeps them while it fades even though the warning message is cleared
        // below.
        if (endsWithDictation(m_state.kind))
            hide();
        // An error on screen keeps its words until it goes: its pill would otherwise shrink to
        // its title, and a permission error lose its button, for its last second.
        if (m_state.kind != Kind::Error)
            setWarningMessage({});
        return;
    }
}

void FloatingHUDController::updateTTSState(bool isLoading, bool isSpeaking, bool hasError)
{
    const bool wasActive = m_isTTSActive;
    // Set before the branches below, since hide() refuses to start while this is true.
    setIsTTSActive(isLoading || isSpeaking);
    Log::line(tag, QStringLiteral("TTS state changed - loading: %1, speaking: %2, wasActive: %3, isActive: %4")
                       .arg(boolText(isLoading), boolText(isSpeaking), boolText(wasActive), boolText(m_isTTSActive)));
    cancelPendingHide();
    Log::line(tag, QStringLiteral("updateState - isLoading: %1, isSpeaking: %2, error: %3, dictationActive: %4")
                       .arg(boolText(isLoading), boolText(isSpeaking), boolText(hasError), boolText(m_isDictationActive)));
    // An error outranks loading, and loading outranks speaking. The error is shown even over a
    // dictation, whose pill comes back when the hide timer fires.
    if (hasError) {
        // The error pill needs the warning layout to show whole.
        present({Kind::Error, {}}, errorSize(), false);
        scheduleHide(readAloudErrorHideMs);
        return;
    }
    if (isLoading) {
        // Words stored by an earlier showGenerating() are shown again. The stock text serves only
        // while none are stored, and is then stored itself.
        if (!m_isDictationActive)
            showGenerating(m_generatingMessage.isEmpty() ? QStringLiteral("Generating audio...") : m_generatingMessage);
        return;
    }
    if (!isSpeaking) {
        // The pill on screen belongs to the dictation, so neither its state nor its size is
        // touched.
        if (m_isDictationActive)
            return;
        m_window.setIgnoresMouseEvents(true);
        // hide() starts no fade if the window is not visible or is fully transparent; with no fade
        // under way the compact size can be applied immediately.
        hide();
        // The player fades out at the size it is drawn at: the window takes its compact size
        // once it is gone. A smaller window would cut the pill to a square piece while it fades.
        if (m_fading)
            m_compactOnceHidden = true;
        else
            m_window.layout(compactSize, layoutMs);
        return;
    }
    Log::line(tag, QStringLiteral("Transitioning to PLAYING state"));
    // During a dictation the dictation keeps the state; the player only widens the window.
    present(m_isDictationActive ? m_state : HUDState{Kind::Playing, {}}, playerSize(), true);
    Log::line(tag, QStringLiteral("Playing state - window visible: %1, alpha: %2")
                       .arg(boolText(m_window.isVisible()), QString::number(m_window.alpha(), 'f', 1)));
}

QSize FloatingHUDController::errorSize() const
{
    // The width is fixed and only the height follows the message. A permission error leaves less
    // room for text beside its button, so the same words may need more lines.
    const bool permission = PillIndicatorView::isPermissionErrorMessage(m_warningMessage);
    return {warningSize.width(), ErrorPillLayout::size(m_warningMessage, permission).height()};
}

void FloatingHUDController::showGenerating(const QString& message)
{
    // Kept so that later loading updates repeat this message instead of the stock one.
    setGeneratingMessage(message);
    present(HUDState::generating(message), generatingSize, true);
}

void FloatingHUDController::showActionError(const QString& message)
{
    // These words last as long as the pill: when the error gives way to another state, setState()
    // puts the dictation's own message back.
    setWarningMessage(message);
    present({Kind::Error, {}}, errorSize(), true);
    scheduleHide(actionErrorHideMs);
}

void FloatingHUDController::hide()
{
    if (m_isTTSActive) {
        Log::line(tag, QStringLiteral("Blocking hide - TTS is active"));
        return;
    }
    if (!m_window.isVisible() || m_window.alpha() <= 0)
        return;
    m_fading = true;
    // The count also rises when hide() is called during a fade, so only the newest fade gets to
    // finish.
    const quint64 generation = ++m_fadeGeneration;
    m_window.setAlpha(0.0, fadeMs);
    m_scheduler.schedule(fadeMs, this, [this, generation] { fadeFinished(generation); });
}

void FloatingHUDController::fadeFinished(quint64 generation)
{
    if (generation != m_fadeGeneration)
        return;
    m_fading = false;
    // Read-aloud that is active by the end of the fade keeps the window: it is made opaque again,
    // the state stays, and the resize meant for its end is dropped.
    if (m_isTTSActive) {
        m_compactOnceHidden = false;
        m_window.setAlpha(1.0);
        m_window.orderFront();
        return;
    }
    // The window goes out first, so the jump to the compact size is not seen. Hidden comes last,
    // which keeps the pill's content in place through the whole fade.
    m_window.orderOut();
    if (std::exchange(m_compactOnceHidden, false))
        m_window.layout(compactSize, 0);
    setState({Kind::Hidden, {}});
}

void FloatingHUDController::scheduleHide(qint64 delayMs)
{
    // There is one timer at a time. If a second replaced its id, the first could no longer be
    // cancelled and would hide a newer pill early.
    cancelPendingHide();
    m_hideTimer = m_scheduler.schedule(delayMs, this, [this] { scheduledHideFired(); });
}

void FloatingHUDController::cancelPendingHide()
{
    // The id is cleared together with the cancel, so the same timer is not cancelled twice.
    if (m_hideTimer)
        m_scheduler.cancel(*std::exchange(m_hideTimer, std::nullopt));
}

void FloatingHUDController::scheduledHideFired()
{
    // This timer has just fired, so its id is spent and must not reach cancelPendingHide().
    m_hideTimer.reset();
    // These two states end through updateTTSState(), not by a timer.
    if (m_state.kind == Kind::Generating || m_state.kind == Kind::Playing)
        return;
    // A read-aloud error shown over a recording gives the pill back to the microphone.
    if (m_isDictationActive) {
        // Passes the stored state back in, so storing it again changes nothing and the call simply
        // presents the last dictation state anew, with its own size and mouse handling.
        handleDictationState(m_dictationState);
        return;
    }
    hide();
}
