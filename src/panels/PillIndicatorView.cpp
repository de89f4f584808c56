/*
 * Works out what the HUD's pill shows and passes its buttons on to the read-aloud, dictation and
 * HUD objects. Signals from those objects arrive through the connections made in the constructor;
 * update then picks the pill, runs the silence watch and tells the QML. Titles, labels and symbols
 * are not stored but derived when read, so the QML sees a new value only if the matching signal is
 * emitted. The static functions hold the rules and work on their arguments alone, while the
 * getters feed them the current values.
 */
#include "panels/PillIndicatorView.h"

#include <QtMath>
#include <cmath>

#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "platform/DesktopSettings.h"
#include "services/AudioRecorderService.h"
#include "services/DictationService.h"
#include "services/InstantTTSService.h"

namespace {
using Kind = FloatingHUDController::HUDState::Kind;
} // namespace

PillIndicatorView::PillIndicatorView(Collaborators collaborators, QObject* parent)
    : QObject(parent), m_c(collaborators), m_silence(collaborators.scheduler)
{
    FloatingHUDController* hud = &m_c.hud;
    // A new state counts as a change even if the pill stays the same; the two activity flags below
    // matter only if they lead to another pill.
    connect(hud, &FloatingHUDController::stateChanged, this, [this] { update(true); });
    connect(hud, &FloatingHUDController::isTTSActiveChanged, this, [this] { update(false); });
    connect(hud, &FloatingHUDController::isDictationActiveChanged, this, [this] { update(false); });
    connect(hud, &FloatingHUDController::warningMessageChanged, this, &PillIndicatorView::errorChanged);
    connect(&m_c.tts, &InstantTTSService::isPausedChanged, this, &PillIndicatorView::readAloudChanged);
    connect(&m_c.tts, &InstantTTSService::isSpeedBoostedChanged, this, &PillIndicatorView::readAloudChanged);
    // The speed label shows the multiplier, so a change in the settings has to refresh it as a
    // change in the service does.
    connect(&m_c.settings, &AppSettings::speedBoostMultiplierChanged, this, &PillIndicatorView::readAloudChanged);
    connect(&m_c.recorder, &AudioRecorderService::audioLevelChanged, this,
            [this] { showAudioLevel(m_c.recorder.audioLevel()); });
    connect(&m_silence, &DictationPillWithWarning::showSilenceWarningChanged, this,
            &PillIndicatorView::showSilenceWarningChanged);
    // The announcement is put together from the pill, the warning message and the silence flag, so
    // a change in one of them is passed on as a change of the announcement. The undo key is its
    // fourth source.
    for (auto signal : {&PillIndicatorView::pillChanged, &PillIndicatorView::errorChanged,
                        &PillIndicatorView::showSilenceWarningChanged})
        connect(this, signal, this, &PillIndicatorView::announcementChanged);
    connect(hud, &FloatingHUDController::undoKeyNameChanged, this, &PillIndicatorView::announcementChanged);
    // The signals report only later changes, so the present state is read once here. Passing false
    // keeps the transition from running at the start.
    update(false);
}

PillIndicatorView::Pill PillIndicatorView::pillFor(const HUDState& state, bool isTTSActive, bool isDictationActive)
{
    // Tested before the state, so it wins over every kind: an Error state with both activities
    // running still gives Combined. One activity alone leaves the choice to the state.
    if (isTTSActive && isDictationActive)
        return Pill::Combined;
    // Without a default the compiler can warn when a new kind is left out. The return after the
    // switch serves values outside the enum.
    switch (state.kind) {
    case Kind::Generating: return Pill::Generating;
    case Kind::RecordingWarning: return Pill::Warning;
    case Kind::Playing: return Pill::Player;
    case Kind::Error: return Pill::Error;
    case Kind::Recording:
    case Kind::RecordingHandsFree:
    case Kind::RecordingCommand: return Pill::Recording;
    case Kind::Transcribing:
    case Kind::TranscribingHandsFree:
    case Kind::TranscribingCommand: return Pill::Transcribing;
    case Kind::TranscribingSlow: return Pill::TranscribingSlow;
    case Kind::Cancelled:
    case Kind::CancelledWhileTranscribing: return Pill::Cancelled;
    // A finished dictation and a hidden HUD share this pill; showsDoneDot and announcementFor tell
    // them apart by the state's kind.
    case Kind::DictationDone:
    case Kind::Hidden: return Pill::Done;
    }
    return Pill::Done;
}

// completeLabel and completeDictation both take their mode from here, which keeps the button's
// word and its action in step: "Send" goes with toggleCommandMode.
PillIndicatorView::RecordingDisplayMode PillIndicatorView::recordingModeFor(const HUDState& state)
{
    // The combined pill follows the same rule: every state but the two named ones is normal,
    // a command dictation that is already transcribing included.
    switch (state.kind) {
    case Kind::RecordingHandsFree: return RecordingDisplayMode::HandsFree;
    case Kind::RecordingCommand: return RecordingDisplayMode::Command;
    default: return RecordingDisplayMode::Normal;
    }
}

QString PillIndicatorView::completeLabelFor(RecordingDisplayMode mode)
{
    return mode == RecordingDisplayMode::Command ? QStringLiteral("Send") : QStringLiteral("Done");
}

QString PillIndicatorView::announcementFor(Pill pill, const HUDState& state, const QString& warningMessage,
                                           bool showsSilenceWarning)
{
    switch (pill) {
    case Pill::Recording: return showsSilenceWarning ? DictationPillWithWarning::title() : QStringLiteral("Recording");
    // The silence flag is ignored here, as update runs the silence watch for the Recording pill
    // alone.
    case Pill::Combined: return QStringLiteral("Recording");
    case Pill::Warning:
    case Pill::Generating: return state.message;
    case Pill::Transcribing: return QStringLiteral("Transcribing");
    case Pill::TranscribingSlow: return QStringLiteral("Taking longer than usual...");
    case Pill::Error: return errorTitleFor(warningMessage);
    case Pill::Cancelled: return QStringLiteral("Cancelled");
    case Pill::Done: return state.kind == Kind::DictationDone ? QStringLiteral("Done") : QString();
    case Pill::Player: return {};
    }
    return {};
}

QString PillIndicatorView::announcementDetailFor(Pill pill, const QString& warningMessage, bool showsSilenceWarning,
                                                 const QString& undoKeyName)
{
    switch (pill) {
    case Pill::Error: return warningMessage;
    case Pill::Recording: return showsSilenceWarning ? DictationPillWithWarning::hint() : QString();
    case Pill::Cancelled:
        // With no key the sentence is left out altogether, so that it is never read with a gap
        // where the key belongs.
        return undoKeyName.isEmpty() ? QString() : QStringLiteral("Press %1 to undo.").arg(undoKeyName);
    default: return {};
    }
}

// Boosted at 1.5 gives "1.5x" and at 2 gives "2.0x". Normal speed reads "1x", also when the boost
// is on but its multiplier is exactly 1.
QString PillIndicatorView::speedLabelFor(bool isSpeedBoosted, double multiplier)
{
    if (!isSpeedBoosted || multiplier == 1.0)
        return QStringLiteral("1x");
    return Text::format("%.1fx", multiplier);
}

// The permission test comes first, so a not-kept message that also mentions the microphone is
// titled "Permission needed".
QString PillIndicatorView::errorTitleFor(const QString& warningMessage)
{
    if (isPermissionErrorMessage(warningMessage))
        return QStringLiteral("Permission needed");
    // The words were pasted: only the recording is missing, and nothing went wrong with what the user said.
    if (DictationStateMachine::isNotKeptMessage(warningMessage))
        return QStringLiteral("Recording not kept");
    return QStringLiteral("Something went wrong");
}

// Looks for words anywhere in the message, in any case, so whatever mentions the microphone
// counts. The answer decides the title and symbol and is passed to the error pill's layout, so
// rewording a message can change all of them.
bool PillIndicatorView::isPermissionErrorMessage(const QString& message)
{
    const QString lowered = message.toLower();
    return lowered.contains(QLatin1String("permission")) || lowered.contains(QLatin1String("microphone")) ||
           lowered.contains(QLatin1String("accessibility"));
}

// The order decides for a message that names both: the microphone wins. One that says only
// "permission" gives General.
PillIndicatorView::SettingsPane PillIndicatorView::settingsPaneFor(const QString& message)
{
    const QString lowered = message.toLower();
    if (lowered.contains(QLatin1String("microphone")))
        return SettingsPane::Microphone;
    if (lowered.contains(QLatin1String("accessibility")))
        return SettingsPane::Accessibility;
    return SettingsPane::General;
}

PillIndicatorView::CancelAction PillIndicatorView::cancelActionFor(const DictationState& state)
{
    if (state.isRecording())
        return CancelAction::CancelRecording;
    if (state.isTranscribing())
        return CancelAction::CancelTranscription;
    return CancelAction::None;
}

// In an area 200 wide, progress 0.25 gives 50 and 1.2 is capped from 240 to 200. The product must
// stay the first argument of std::min: a NaN then comes through and ends as 0, whereas in second
// place it would give the full width.
double PillIndicatorView::undoBarWidth(double areaWidth, double undoProgress)
{
    const double width = std::min(areaWidth * undoProgress, areaWidth);
    return std::isfinite(width) && width > 0 ? width : 0.0;
}

int PillIndicatorView::insetInsideCorner(double cornerRadius, double fromBottom)
{
    const double rise = cornerRadius - fromBottom;
    if (cornerRadius <= 0 || rise <= 0)
        return 0;
    return qCeil(cornerRadius - std::sqrt(cornerRadius * cornerRadius - rise * rise));
}

// Passes the same permission flag as errorPillSize and errorMessageWidth, so that the row, the
// width and the pill are measured for the same kind of error.
int PillIndicatorView::errorMessageRowHeight() const
{
    return ErrorPillLayout::messageRowHeight(m_c.hud.warningMessage(), isPermissionError());
}

PillIndicatorView::RecordingDisplayMode PillIndicatorView::recordingMode() const
{
    return recordingModeFor(m_c.hud.state());
}

bool PillIndicatorView::showsDoneDot() const { return m_c.hud.state().kind == Kind::DictationDone; }

// Shows what a press will do, so paused read-aloud gets the play symbol; speakerSymbol shows the
// present condition instead.
QString PillIndicatorView::playPauseSymbol() const
{
    return m_c.tts.isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

QString PillIndicatorView::speakerSymbol() const
{
    return m_c.tts.isPaused() ? QStringLiteral("speaker.fill") : QStringLiteral("speaker.wave.2.fill");
}

bool PillIndicatorView::isSpeedBoosted() const { return m_c.tts.isSpeedBoosted(); }

QString PillIndicatorView::speedLabel() const
{
    return speedLabelFor(m_c.tts.isSpeedBoosted(), m_c.settings.speedBoostMultiplier());
}

QString PillIndicatorView::speedTooltip() const
{
    return m_isHovering ? QStringLiteral("Press 'g' to toggle speed") : QString();
}

void PillIndicatorView::setHovering(bool hovering)
{
    // The flag is stored before the signal, because speedTooltip reads it when the QML asks again.
    // A repeated value emits nothing here but is still passed to the HUD.
    if (std::exchange(m_isHovering, hovering) != hovering)
        emit isHoveringChanged();
    m_c.hud.setIsHovering(hovering);
}

QString PillIndicatorView::errorTitle() const
{
    return errorTitleFor(m_c.hud.warningMessage());
}

QString PillIndicatorView::errorSymbol() const
{
    return isPermissionError() ? QStringLiteral("lock.fill") : QStringLiteral("exclamationmark.triangle.fill");
}

// Compares the new pill with m_pill, so the silence watch and the changed flag must be settled
// before m_pill is overwritten. When only an activity flag changed and the pill is still
// Recording, neither branch runs and the watch goes on undisturbed.
void PillIndicatorView::update(bool stateChanged)
{
    const Pill pill = pillFor(m_c.hud.state(), m_c.hud.isTTSActive(), m_c.hud.isDictationActive());
    // Each recording state has a pill of its own, whose silence watch starts afresh.
    if (pill == Pill::Recording && (m_pill != Pill::Recording || stateChanged))
        m_silence.startSilenceMonitoring();
    else if (pill != Pill::Recording)
        m_silence.stopSilenceMonitoring();
    // Going from Recording to RecordingHandsFree keeps the pill but changes recordingMode, which
    // is also announced by pillChanged; so a new state counts by itself.
    const bool changed = pill != m_pill || stateChanged;
    m_pill = pill;
    if (changed)
        emit pillChanged();
    // Comes after pillChanged, so the new pill is known when the transition starts. A switch to or
    // from the combined pill through the activity flags alone runs no transition.
    if (stateChanged)
        emit stateTransition();
}

void PillIndicatorView::showAudioLevel(float level)
{
    // NaN is caught first because std::clamp needs values that can be ordered. 1.7 becomes 1 and
    // -0.2 becomes 0, and the silence watch gets the same cleaned value as the QML.
    m_audioLevel = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    m_silence.audioLevelChanged(m_audioLevel);
    emit audioLevelChanged();
}

void PillIndicatorView::togglePause() { m_c.tts.togglePause(); }

void PillIndicatorView::stopReadAloud() { m_c.tts.stop(); }

void PillIndicatorView::closeGenerating()
{
    // While read-aloud still loads the hide is refused; the HUD goes once the stopped
    // service's idle state arrives.
    m_c.tts.stop();
    m_c.hud.hide();
}

void PillIndicatorView::cancelDictation()
{
    if (!m_c.dictation)
        return;
    // Asks the dictation service and not the pill, since the combined pill is the same for
    // recording and transcribing. When neither is under way the press does nothing.
    switch (cancelActionFor(m_c.dictation->state())) {
    case CancelAction::CancelRecording: m_c.dictation->cancelRecording(); return;
    case CancelAction::CancelTranscription: m_c.dictation->cancelTranscription(); return;
    case CancelAction::None: return;
    }
}

void PillIndicatorView::completeDictation()
{
    if (!m_c.dictation)
        return;
    // The mode is read from the HUD at the moment of the press. States other than the hands-free
    // and command recordings, under the combined pill too, go to toggleRecording.
    switch (recordingMode()) {
    case RecordingDisplayMode::Normal: m_c.dictation->toggleRecording(); return;
    case RecordingDisplayMode::HandsFree: m_c.dictation->toggleHandsFree(); return;
    case RecordingDisplayMode::Command: m_c.dictation->toggleCommandMode(); return;
    }
}

void PillIndicatorView::stopWarningRecording()
{
    if (m_c.dictation)
        m_c.dictation->toggleRecording();
}

void PillIndicatorView::closeError() { m_c.hud.hide(); }

// Only the microphone has a settings page of the desktop's to go to; the HUD hides either way.
void PillIndicatorView::openSystemSettings()
{
    // The message is read before the HUD is told to hide, so the choice does not depend on what
    // hiding does to it.
    if (settingsPaneFor(m_c.hud.warningMessage()) == SettingsPane::Microphone)
        m_c.desktopSettings.openSoundSettings();
    m_c.hud.hide();
}

// Like the other dictation controls, this does nothing when the view was built without a dictation
// service.
void PillIndicatorView::undoCancel()
{
    if (m_c.dictation)
        m_c.dictation->undoCancel();
}

// m_pill is not touched here or in undoCancel; it changes when the HUD's signals lead back to
// update.
void PillIndicatorView::dismissUndo()
{
    if (m_c.dictation)
        m_c.dictation->dismissUndo();
}
