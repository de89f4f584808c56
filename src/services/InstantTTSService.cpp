#include "services/InstantTTSService.h"

#include "foundation/Log.h"

void InstantTTSService::speak(const QString& text)
{
    if (text.isEmpty()) {
        Log::line(QStringLiteral("InstantTTS"), QStringLiteral("Empty text, ignoring"));
        return;
    }
    m_requested.append(text);
    m_currentText = text;
    m_isSpeaking = true;
    m_isPaused = false;
    emit stateChanged();
}

void InstantTTSService::togglePause()
{
    if (m_isPaused) {
        m_isPaused = false;
    } else if (m_isSpeaking) {
        m_isPaused = true;
    } else {
        return;
    }
    emit stateChanged();
}

void InstantTTSService::stop()
{
    m_isSpeaking = false;
    m_isPaused = false;
    m_isLoading = false;
    m_currentText.reset();
    m_error.reset();
    emit stateChanged();
}
