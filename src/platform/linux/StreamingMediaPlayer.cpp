#include "platform/linux/StreamingMediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <algorithm>

#include "foundation/Log.h"

namespace {
const QString tag = QStringLiteral("AudioPlayer");
}

StreamingMediaPlayer::StreamingMediaPlayer(QObject* parent)
    : MediaPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(m_player))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::durationChanged, this, &StreamingMediaPlayer::reportReadyWhenSeekable);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &StreamingMediaPlayer::reportReadyWhenSeekable);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia) {
            // The seekable flag follows the end of loading within the same report of the
            // pipeline: only once that report is over is "not seekable" final.
            QMetaObject::invokeMethod(this, &StreamingMediaPlayer::settleAfterLoading, Qt::QueuedConnection);
        } else if (status == QMediaPlayer::EndOfMedia && !m_failed) {
            reportEnd();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { fail(text); });
}

StreamingMediaPlayer::~StreamingMediaPlayer()
{
    m_player->disconnect(this);
    m_player->stop();
}

void StreamingMediaPlayer::setSource(const QUrl& url)
{
    m_player->setSource(url);
}

void StreamingMediaPlayer::play()
{
    if (!m_failed)
        m_player->play();
}

void StreamingMediaPlayer::pause()
{
    if (!m_failed)
        m_player->pause();
}

void StreamingMediaPlayer::seek(double seconds)
{
    m_player->setPosition(qint64(seconds * 1000));
}

double StreamingMediaPlayer::position() const
{
    return double(m_player->position()) / 1000;
}

void StreamingMediaPlayer::setPlaybackRate(double rate)
{
    if (!qFuzzyCompare(m_player->playbackRate(), rate))
        m_player->setPlaybackRate(rate);
}

void StreamingMediaPlayer::reportReadyWhenSeekable()
{
    if (m_ready || m_failed || m_player->duration() <= 0 || !m_player->isSeekable())
        return;
    m_ready = true;
    emit ready(double(m_player->duration()) / 1000, true);
}

void StreamingMediaPlayer::settleAfterLoading()
{
    if (m_ready || m_failed || m_player->duration() <= 0)
        return;
    m_ready = true;
    emit ready(double(m_player->duration()) / 1000, m_player->isSeekable());
}

// The stream can stop before the audio does (a download cut short, a range the server would not
// give): that is a failure at the place it stopped, not the end, which would send the listener
// back to the start. A length estimated from a compressed stream's bit rate can be a little off,
// so an end close to it is an end.
void StreamingMediaPlayer::reportEnd()
{
    const qint64 duration = m_player->duration();
    const qint64 stoppedAt = m_player->position();
    if (duration > 0 && stoppedAt < duration - std::max(endToleranceMs, duration / 50)) {
        Log::line(tag, QStringLiteral("The stream ended at %1 s of %2 s").arg(stoppedAt / 1000).arg(duration / 1000));
        fail(QString());
        return;
    }
    emit ended();
}

// A failed player is stopped, so that nothing of it sounds on or holds the sound server, and it
// takes no further commands.
void StreamingMediaPlayer::fail(const QString& text)
{
    if (m_failed)
        return;
    m_failed = true;
    m_player->stop();
    emit failed(text);
}
