/*
 * Links two players to one arbiter in both directions: their state and start signals go in, and
 * its pause and stop requests come out to them.
 */
#include "app/PlaybackFocusWiring.h"

#include "services/AudioPlayerService.h"
#include "services/InstantTTSService.h"
#include "services/PlaybackFocus.h"

void wirePlaybackFocus(PlaybackFocus& focus, InstantTTSService& readAloud, AudioPlayerService& library)
{
    // Loading and paused count as active too: a paused read with isSpeaking() false and isPaused()
    // true still reports true.
    const auto readAloudActivity = [&focus, &readAloud] {
        focus.readAloudActiveChanged(readAloud.isLoading() || readAloud.isSpeaking() || readAloud.isPaused());
    };
    // The signals below tell of changes only, so the present state is handed over first.
    readAloudActivity();
    focus.libraryPlayingChanged(library.isPlaying());
    QObject::connect(&readAloud, &InstantTTSService::isLoadingChanged, &focus, readAloudActivity);
    QObject::connect(&readAloud, &InstantTTSService::isSpeakingChanged, &focus, readAloudActivity);
    QObject::connect(&readAloud, &InstantTTSService::isPausedChanged, &focus, readAloudActivity);
    QObject::connect(&readAloud, &InstantTTSService::readStarted, &focus, &PlaybackFocus::readAloudStarted);
    QObject::connect(&library, &AudioPlayerService::playStarted, &focus, &PlaybackFocus::libraryAsked);
    QObject::connect(&library, &AudioPlayerService::isPlayingChanged, &focus,
                     [&focus, &library] { focus.libraryPlayingChanged(library.isPlaying()); });

    // The library's audio is paused, while a read is stopped outright.
    QObject::connect(&focus, &PlaybackFocus::pauseLibraryRequested, &library, &AudioPlayerService::pause);
    QObject::connect(&focus, &PlaybackFocus::stopReadAloudRequested, &readAloud, &InstantTTSService::stop);
}
