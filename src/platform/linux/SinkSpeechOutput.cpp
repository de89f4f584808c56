#include "platform/linux/SinkSpeechOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <cmath>

namespace {
// The sink's own buffer: small, so that a pause is silent and a new rate is heard at once.
constexpr qint64 sinkBufferMs = 120;
} // namespace

SinkSpeechOutput::SinkSpeechOutput(QAudioDevice device, QObject* parent) : SpeechOutput(parent), m_device(std::move(device))
{
    m_stream.open(QIODevice::ReadOnly);
}

SinkSpeechOutput::~SinkSpeechOutput()
{
    stopSink();
    m_stream.clear();
    m_loaded.clear();
}

std::shared_ptr<SpeechDecoder> SinkSpeechOutput::decoderFor(const QUrl& url)
{
    if (std::shared_ptr<SpeechDecoder> loaded = m_loaded.take(url))
        return loaded;
    // New PCM wakes the sink, which stays idle for ever once it has run dry otherwise.
    return std::make_shared<SpeechDecoder>(url, [this] {
        QMetaObject::invokeMethod(this, [this] {
            m_stream.pump();
            emit m_stream.readyRead();
        }, Qt::QueuedConnection);
    });
}

void SinkSpeechOutput::load(const QUrl& url)
{
    if (!m_loaded.contains(url))
        m_loaded.insert(url, decoderFor(url));
}

void SinkSpeechOutput::playNow(const QUrl& url)
{
    stopSink();
    m_stream.clear();
    m_paused = false;
    m_stream.append(decoderFor(url));
    startSink();
}

void SinkSpeechOutput::playNext(const QUrl& url)
{
    if (!m_poll) {
        playNow(url);
        return;
    }
    m_stream.append(decoderFor(url));
    emit m_stream.readyRead();
}

void SinkSpeechOutput::pause()
{
    m_paused = true;
    if (m_sink && m_poll)
        m_sink->suspend();
}

void SinkSpeechOutput::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_lastProgressMs = Scheduler::shared().monotonicMs();
    if (m_sink && m_poll)
        m_sink->resume();
}

void SinkSpeechOutput::stop()
{
    stopSink();
    m_stream.clear();
    m_loaded.clear();
    m_paused = false;
}

void SinkSpeechOutput::setRate(double rate)
{
    m_stream.setRate(std::isfinite(rate) && rate > 0 ? rate : 1.0);
}

double SinkSpeechOutput::currentTime() const
{
    if (!m_poll)
        return 0;
    return double(m_stream.positionAt(played()).mediaSample) / SpeechDecoder::sampleRate;
}

double SinkSpeechOutput::duration() const
{
    if (!m_poll)
        return 0;
    return double(m_stream.positionAt(played()).lengthSamples) / SpeechDecoder::sampleRate;
}

qint64 SinkSpeechOutput::bufferedBytes() const
{
    qint64 samples = m_stream.bufferedSamples();
    for (const auto& loaded : m_loaded)
        samples += loaded->buffered();
    return samples * 2;
}

// The sink is opened once per read; every start() connects the sink to the device's readyRead
// again, so the earlier connection goes first.
void SinkSpeechOutput::startSink()
{
    if (!m_sink) {
        QAudioFormat format;
        format.setSampleRate(SpeechDecoder::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = m_device.isNull() ? QMediaDevices::defaultAudioOutput() : m_device;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(sinkBufferMs * 1000));
    }
    QObject::disconnect(&m_stream, &QIODevice::readyRead, nullptr, nullptr);
    m_sink->start(&m_stream);
    m_lastPlayed = -1;
    m_lastProgressMs = Scheduler::shared().monotonicMs();
    m_poll = Scheduler::shared().repeat(pollIntervalMs, this, [this] { poll(); });
}

void SinkSpeechOutput::stopSink()
{
    if (m_poll) {
        Scheduler::shared().cancel(m_poll);
        m_poll = 0;
    }
    if (m_sink)
        m_sink->stop();
}

qint64 SinkSpeechOutput::played() const
{
    return m_sink ? m_sink->processedUSecs() * SpeechDecoder::sampleRate / 1000000 : 0;
}

void SinkSpeechOutput::poll()
{
    m_stream.pump();
    const qint64 now = played();
    const Scheduler::TimerId read = m_poll;
    for (const SpeechStream::Event& event : m_stream.takeEvents(now)) {
        switch (event.kind) {
        case SpeechStream::Event::Kind::Started:
            emit itemStarted(event.url);
            break;
        case SpeechStream::Event::Kind::Finished:
            emit itemFinished(event.url);
            break;
        case SpeechStream::Event::Kind::Failed:
            emit itemFailed(event.url, event.message);
            break;
        }
        if (m_poll != read)
            return; // a listener stopped the read or started another one
    }
    m_stream.forget(now);
    if (m_stream.isIdle() && !m_stream.hasEvents()) {
        stopSink();
        m_stream.clear();
        return;
    }
    const bool sinkBroken = m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError;
    if (m_paused && !sinkBroken)
        return;
    const qint64 nowMs = Scheduler::shared().monotonicMs();
    if (now != m_lastPlayed) {
        m_lastPlayed = now;
        m_lastProgressMs = nowMs;
    } else if (sinkBroken || nowMs - m_lastProgressMs >= stallTimeoutMs) {
        failStalled();
    }
}

// The sound server has stopped taking sound (or the sink broke): the item sounding fails and
// the read ends, rather than showing a player that plays nothing.
void SinkSpeechOutput::failStalled()
{
    const QUrl url = m_stream.positionAt(played()).url;
    stopSink();
    m_stream.clear();
    emit itemFailed(url, {});
}
