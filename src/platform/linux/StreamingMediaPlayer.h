#pragma once

#include "platform/MediaPlayer.h"

class QAudioOutput;
class QMediaPlayer;

// QMediaPlayer (GStreamer) on the default audio output, with its quirks kept inside:
// - a seek made when the length first shows is dropped; the seekable flag follows at once, and a
//   seek from then on works, so `ready` waits for it (media whose loading ends without it is
//   ready as not seekable);
// - one failure raises several errors ("Not Found", then "Internal data stream error.", ...):
//   only the first is reported, and a failed player reports nothing after it;
// - the end of the stream is reported as the end of the media even when the stream stopped
//   short of it: only an end at the media's length is an end;
// - a rate change hits bugs of the GStreamer backend, so a rate the player already has is not
//   set again.
class StreamingMediaPlayer final : public MediaPlayer {
    Q_OBJECT

public:
    explicit StreamingMediaPlayer(QObject* parent = nullptr);
    ~StreamingMediaPlayer() override;

    void setSource(const QUrl& url) override;
    void play() override;
    void pause() override;
    void seek(double seconds) override;
    double position() const override;
    void setPlaybackRate(double rate) override;

private:
    // How far short of the length the position may be at a real end, at least: 2 % of the
    // length when that is more.
    static constexpr qint64 endToleranceMs = 1000;

    void reportReadyWhenSeekable();
    void reportEnd();
    void settleAfterLoading();
    void fail(const QString& text);

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_ready = false;
    bool m_failed = false;
};
