#include "services/PlaybackFocus.h"

void PlaybackFocus::readAloudStarted()
{
    m_askedLast = Voice::ReadAloud;
    if (m_libraryPlaying)
        emit pauseLibraryRequested();
}

void PlaybackFocus::readAloudActiveChanged(bool active)
{
    m_readAloudActive = active;
}

void PlaybackFocus::libraryAsked()
{
    m_askedLast = Voice::Library;
}

// The fact is kept before any intent goes out: acting on it reports the library's new state
// from inside this call.
void PlaybackFocus::libraryPlayingChanged(bool playing)
{
    m_libraryPlaying = playing;
    if (!playing || !m_readAloudActive)
        return;
    if (m_askedLast == Voice::ReadAloud)
        emit pauseLibraryRequested();
    else
        emit stopReadAloudRequested();
}
