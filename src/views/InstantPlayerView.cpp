/*
 * Derives what the bar shows from the speech service each time it is asked, and passes pause and
 * stop on to that service. Four of the service's signals are merged into the single changed
 * signal, on which QML reads every property again. Without a service the bar is hidden and its
 * actions do nothing.
 */
#include "views/InstantPlayerView.h"

#include "foundation/Text.h"
#include "services/InstantTTSService.h"

QString InstantPlayerView::previewOf(const QString& text)
{
    return Text::truncated(text, previewCharacters, u"...");
}

void InstantPlayerView::setTts(InstantTTSService* tts)
{
    if (m_tts == tts)
        return;
    // The old service may live on, so its connections are cut or it would keep refreshing this
    // bar.
    if (m_tts)
        disconnect(m_tts, nullptr, this, nullptr);
    m_tts = tts;
    if (m_tts) {
        connect(m_tts, &InstantTTSService::isSpeakingChanged, this, &InstantPlayerView::changed);
        connect(m_tts, &InstantTTSService::isPausedChanged, this, &InstantPlayerView::changed);
        connect(m_tts, &InstantTTSService::isLoadingChanged, this, &InstantPlayerView::changed);
        connect(m_tts, &InstantTTSService::currentTextChanged, this, &InstantPlayerView::changed);
    }
    emit changed();
}

bool InstantPlayerView::isShown() const
{
    return m_tts && (m_tts->isSpeaking() || m_tts->isPaused() || m_tts->isLoading());
}

QString InstantPlayerView::playPauseSymbol() const
{
    // The pause symbol also stands while speech is loading, when canTogglePause is false.
    return m_tts && m_tts->isPaused() ? QStringLiteral("play.fill") : QStringLiteral("pause.fill");
}

bool InstantPlayerView::canTogglePause() const
{
    return m_tts && !m_tts->isLoading();
}

QString InstantPlayerView::previewText() const
{
    if (!m_tts || !m_tts->currentText())
        return {};
    return previewOf(*m_tts->currentText());
}

void InstantPlayerView::togglePause()
{
    if (m_tts)
        m_tts->togglePause();
}

void InstantPlayerView::close()
{
    if (m_tts)
        m_tts->stop();
}
