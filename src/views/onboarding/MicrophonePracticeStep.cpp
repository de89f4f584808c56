/*
 * Turns the dictation service's signals into the practice box's text, look and key hint. A state
 * change is reduced to listening or not, and a new result replaces the practice text, marks the
 * onboarding as practiced and is announced with practiced. Text and look are worked out on demand
 * from the stored transcript and the live service state.
 */
#include "views/onboarding/MicrophonePracticeStep.h"

MicrophonePracticeStep::MicrophonePracticeStep(QObject* parent) : QObject(parent)
{
    connect(this, &MicrophonePracticeStep::practiceTextChanged, this, &MicrophonePracticeStep::boxChanged);
    connect(this, &MicrophonePracticeStep::isListeningChanged, this, &MicrophonePracticeStep::boxChanged);
    connect(this, &MicrophonePracticeStep::isListeningChanged, this, &MicrophonePracticeStep::showsKeyHintChanged);
}

void MicrophonePracticeStep::setDictation(DictationService* dictation)
{
    if (dictation == m_dictation)
        return;
    if (m_dictation)
        disconnect(m_dictation, nullptr, this, nullptr);
    m_dictation = dictation;
    if (m_dictation) {
        connect(m_dictation, &DictationService::lastResultChanged, this, &MicrophonePracticeStep::lastResultChanged);
        connect(m_dictation, &DictationService::stateChanged, this, &MicrophonePracticeStep::stateChanged);
    }
    emit dictationChanged();
    // The new service may be in another state than the last one, or be null, which counts as not
    // listening.
    stateChanged();
}

void MicrophonePracticeStep::setOnboarding(OnboardingViewModel* onboarding)
{
    if (onboarding == m_onboarding)
        return;
    if (m_onboarding)
        disconnect(m_onboarding, nullptr, this, nullptr);
    m_onboarding = onboarding;
    if (m_onboarding)
        connect(m_onboarding, &OnboardingViewModel::hasPracticedChanged, this, &MicrophonePracticeStep::showsKeyHintChanged);
    emit onboardingChanged();
    emit showsKeyHintChanged();
}

bool MicrophonePracticeStep::isListening() const
{
    using Kind = DictationService::State::Kind;
    if (!m_dictation)
        return false;
    const Kind kind = m_dictation->state().kind;
    return kind == Kind::Recording || kind == Kind::RecordingHandsFree || kind == Kind::RecordingCommand;
}

QString MicrophonePracticeStep::boxText() const
{
    // A transcript outranks the listening prompt: during a second recording the box keeps the
    // first text, while boxLook already says Listening.
    if (!m_practiceText.isEmpty())
        return m_practiceText;
    return isListening() ? tr("Listening...") : tr("Press Right Ctrl to start");
}

MicrophonePracticeStep::BoxLook MicrophonePracticeStep::boxLook() const
{
    if (isListening())
        return BoxLook::Listening;
    return m_practiceText.isEmpty() ? BoxLook::Idle : BoxLook::Transcribed;
}

bool MicrophonePracticeStep::showsKeyHint() const
{
    return m_onboarding && !m_onboarding->hasPracticed() && !isListening();
}

void MicrophonePracticeStep::stateChanged()
{
    // Compares with the last known answer, so going from Recording to RecordingHandsFree emits
    // nothing.
    if (std::exchange(m_wasListening, isListening()) != isListening())
        emit isListeningChanged();
}

void MicrophonePracticeStep::lastResultChanged()
{
    // Any transcript counts as practice, an empty one too; it is never compared with the sample.
    const std::optional<DictationResult>& result = m_dictation->lastResult();
    // A cleared result leaves the earlier transcript and the practiced mark as they are.
    if (!result)
        return;
    // The exchange returns the old text, which is compared with the member's new one; an identical
    // transcript skips this signal but still reaches practiced.
    if (std::exchange(m_practiceText, result->polishedText) != m_practiceText)
        emit practiceTextChanged();
    // Set before practiced is emitted, so its listeners find the onboarding already updated.
    if (m_onboarding)
        m_onboarding->setHasPracticed(true);
    emit practiced();
}
