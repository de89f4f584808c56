#include "platform/linux/StreamingMediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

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
            emit ended();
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
    m_player->play();
}

void StreamingMediaPlayer::pause()
{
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

void StreamingMediaPlayer::fail(const QString& text)
{
    if (m_failed)
        return;
    m_failed = true;
    emit failed(text);
}
