#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// A player of one long, stored audio, streamed from its address and seekable: the library's
// spoken items and podcasts. One player plays one source; a new audio gets a new player.
//
// Each player reports `ready` at most once, when the length is known and the media can be
// sought or is known never to be; `failed` at most once (after which it reports nothing more);
// and `ended` each time playing reaches the end.
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts loading `url`; nothing sounds until play().
    virtual void setSource(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves the playhead to `seconds` from the start.
    virtual void seek(double seconds) = 0;
    // Seconds from the start of the playhead.
    virtual double position() const = 0;
    // The speed factor; it does not start playing.
    virtual void setPlaybackRate(double rate) = 0;

signals:
    // The length in seconds is known; `seekable` says whether seek() can work.
    void ready(double duration, bool seekable);
    // The media cannot be played; `text` says why, or is empty when nothing says.
    void failed(const QString& text);
    void ended();
};

// Makes a new player for each audio.
using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;
