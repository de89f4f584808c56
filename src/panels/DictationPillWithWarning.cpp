/*
 * Compares the time of the last loud enough level with the scheduler's clock on a repeating check,
 * and raises or clears a warning flag. The timer id doubles as the sign that monitoring is on.
 */
#include "panels/DictationPillWithWarning.h"

DictationPillWithWarning::DictationPillWithWarning(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

void DictationPillWithWarning::startSilenceMonitoring()
{
    // Cancels a timer still running, so a second start does not leave two.
    stopSilenceMonitoring();
    m_lastAudioDetectedTime = m_scheduler.monotonicMs();
    setShowSilenceWarning(false);
    m_silenceTimer = m_scheduler.repeat(checkIntervalMs, this, [this] { checkSilence(); });
}

void DictationPillWithWarning::stopSilenceMonitoring()
{
    if (m_silenceTimer)
        m_scheduler.cancel(*std::exchange(m_silenceTimer, std::nullopt));
    setShowSilenceWarning(false);
}

void DictationPillWithWarning::audioLevelChanged(float level)
{
    // Levels only count while the pill shows; a NaN compares false and counts as silence.
    if (!isMonitoring() || !(level > detectionThreshold))
        return;
    m_lastAudioDetectedTime = m_scheduler.monotonicMs();
    setShowSilenceWarning(false);
}

void DictationPillWithWarning::checkSilence()
{
    // With a start at 0 and the last sound at 500, the check at 4000 sees 3500 and waits; the one
    // at 5000 sees 4500 and warns.
    if (m_scheduler.monotonicMs() - m_lastAudioDetectedTime >= silenceMs)
        setShowSilenceWarning(true);
}

void DictationPillWithWarning::setShowSilenceWarning(bool show)
{
    if (std::exchange(m_showSilenceWarning, show) != show)
        emit showSilenceWarningChanged();
}
