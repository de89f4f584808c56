#pragma once

#include <QObject>

// Decides which of the program's two voices holds the sound: the read-aloud (texts, articles,
// digests, PDFs) or the library's audio (spoken items, podcasts). One voice at a time, the one
// the user asked for last: a read-aloud that starts pauses the library's audio, whose place is
// kept; library audio that begins to play stops the read-aloud, unless a read-aloud was asked
// for after it (an audio still loading when the user started a read), which it then yields to.
// The voice previews of the settings sound over either and are no concern of it.
//
// It owns no player: facts come in, intents go out, and the composition root connects both to
// the two services (PlaybackFocusWiring).
class PlaybackFocus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Facts of the read-aloud: a new read or audio started; whether it is generating, speaking
    // or paused.
    void readAloudStarted();
    void readAloudActiveChanged(bool active);
    // Facts of the library: an audio was asked for; whether its audio plays.
    void libraryAsked();
    void libraryPlayingChanged(bool playing);

signals:
    // Pause the library's audio and keep its place.
    void pauseLibraryRequested();
    void stopReadAloudRequested();

private:
    enum class Voice { None, ReadAloud, Library };
    Voice m_askedLast = Voice::None;
    bool m_readAloudActive = false;
    bool m_libraryPlaying = false;
};
