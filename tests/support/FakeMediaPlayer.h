#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/MediaPlayer.h"

// A media player that plays nothing: it notes each call as a line ("source http://a", "play",
// "pause", "seek 95", "rate 1"), keeps its playhead where a seek or the test puts it, and
// reports ready, failed or ended when a test says so.
class FakeMediaPlayer final : public MediaPlayer {
public:
    using MediaPlayer::MediaPlayer;

    void setSource(const QUrl& url) override { calls.append("source " + url.toString()); }
    void play() override { calls.append("play"); }
    void pause() override { calls.append("pause"); }
    void seek(double seconds) override
    {
        calls.append("seek " + QString::number(seconds));
        playhead = seconds;
    }
    double position() const override { return playhead; }
    void setPlaybackRate(double rate) override { calls.append("rate " + QString::number(rate)); }

    void becomeReady(double duration, bool seekable = true) { emit ready(duration, seekable); }
    void fail(const QString& text = {}) { emit failed(text); }
    void end() { emit ended(); }

    QStringList calls;
    double playhead = 0;
};

// The players a service made, oldest first; a player the service has deleted is null here.
struct FakeMediaPlayers {
    MediaPlayerFactory factory()
    {
        return [this] {
            auto player = std::make_unique<FakeMediaPlayer>();
            made.append(player.get());
            return std::unique_ptr<MediaPlayer>(std::move(player));
        };
    }
    FakeMediaPlayer& last() { return *made.last(); }

    QList<QPointer<FakeMediaPlayer>> made;
};
