/*
 * Mutes the output from a delayed task and keeps one flag for whether that mute was its own, which
 * restore() reads before it unmutes.
 */
#include "services/DictationOutputMute.h"

#include <variant>

#include "foundation/Log.h"
#include "platform/OutputMute.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("Dictation"), message);
}

} // namespace

DictationOutputMute::DictationOutputMute(OutputMute& output, QObject* context)
    : m_output(output), m_context(context)
{
}

void DictationOutputMute::muteAfterDelay()
{
    // One delay at most is pending: a second call restarts the wait, and the earlier timer's id is
    // not lost.
    cancelDelay();
    m_muteDelayTimer = Scheduler::shared().schedule(muteDelayMs, m_context, [this] {
        // Zero stands for "no delay pending". The timer has fired, so a later cancelDelay() must
        // not cancel its id.
        m_muteDelayTimer = 0;
        mute();
    });
}

void DictationOutputMute::cancelDelay()
{
    if (m_muteDelayTimer)
        Scheduler::shared().cancel(std::exchange(m_muteDelayTimer, 0));
}

void DictationOutputMute::mute()
{
    const std::variant<bool, OutputMute::Failure> muted = m_output.isMuted();
    if (const auto* failure = std::get_if<OutputMute::Failure>(&muted)) {
        log(QStringLiteral("Failed to mute audio: ") + failure->message);
        m_didMuteAudio = false;
        return;
    }
    if (std::get<bool>(muted)) {
        log(QStringLiteral("Audio already muted by user, not tracking"));
        m_didMuteAudio = false;
        return;
    }
    if (const std::optional<OutputMute::Failure> failure = m_output.setMuted(true)) {
        log(QStringLiteral("Failed to mute audio: ") + failure->message);
        m_didMuteAudio = false;
        return;
    }
    m_didMuteAudio = true;
    log(QStringLiteral("Audio muted"));
}

void DictationOutputMute::restore()
{
    cancelDelay();
    if (!m_didMuteAudio)
        return;
    if (const std::optional<OutputMute::Failure> failure = m_output.setMuted(false))
        log(QStringLiteral("Failed to unmute audio: ") + failure->message);
    else
        log(QStringLiteral("Audio unmuted"));
    // Cleared whether or not unmuting worked, so a second restore() leaves alone what the user has
    // set since.
    m_didMuteAudio = false;
}
