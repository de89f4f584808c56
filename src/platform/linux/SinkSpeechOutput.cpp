#include "platform/linux/SinkSpeechOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>
#include <cmath>

namespace {
// The sound server's buffer for the stream: small enough that a new rate is heard at once (a
// pause stops the server at once whatever it holds), large enough to ride out a busy machine.
constexpr qint64 sinkBufferMs = 200;
} // namespace

SinkSpeechOutput::SinkSpeechOutput(QAudioDevice device, QObject* parent) : SpeechOutput(parent), m_device(std::move(device))
{
    // Unbuffered: what the sink reads comes straight from the stretcher at the current rate.
    m_stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_audioThread.setObjectName(QStringLiteral("speech-output"));
}

SinkSpeechOutput::~SinkSpeechOutput()
{
    stopSink();
    onAudioThread([this] { m_sink.reset(); });
    m_audioThread.quit();
    m_audioThread.wait();
    m_stream.clear();
    m_loaded.clear();
}

// The thread starts with the first read, not with the program: most sessions start without
// reading anything aloud for a while, and the sign-in screen never does.
void SinkSpeechOutput::startAudioThread()
{
    if (m_audioContext)
        return;
    m_audioContext = new QObject;
    m_audioContext->moveToThread(&m_audioThread);
    QObject::connect(&m_audioThread, &QThread::finished, m_audioContext, &QObject::deleteLater);
    m_audioThread.start(QThread::HighPriority);
}

// Before the first read there is no sink there to ask or to stop.
void SinkSpeechOutput::onAudioThread(const std::function<void()>& work) const
{
    if (m_audioContext)
        QMetaObject::invokeMethod(m_audioContext, work, Qt::BlockingQueuedConnection);
}

std::shared_ptr<SpeechDecoder> SinkSpeechOutput::decoderFor(const QUrl& url)
{
    if (std::shared_ptr<SpeechDecoder> loaded = m_loaded.take(url))
        return loaded;
    // New PCM wakes the sink, which stays idle for ever once it has run dry otherwise.
    return std::make_shared<SpeechDecoder>(url, [this] {
        QMetaObject::invokeMethod(this, [this] { wake(); }, Qt::QueuedConnection);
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
    wake();
}

void SinkSpeechOutput::pause()
{
    m_paused = true;
    updateSink();
}

void SinkSpeechOutput::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_lastProgressMs = Scheduler::shared().monotonicMs();
    updateSink();
}

// New sound, or an item queued: a read that was waiting for sound plays again, and the sink is
// woken, since it stops asking once its source has run dry.
void SinkSpeechOutput::wake()
{
    m_stream.pump();
    if (m_starved && m_stream.hasSound()) {
        m_starved = false;
        updateSink();
    }
    emit m_stream.readyRead();
}

// The sound server's stream runs only while a read has sound to play and is not paused: a
// running stream is asked for sound every few milliseconds, and keeps the sound card awake,
// whether there is any or not. It opens with the read's first sound and is corked otherwise.
void SinkSpeechOutput::updateSink()
{
    const bool wanted = m_poll && !m_paused && !m_starved;
    if (wanted == m_sinkRunning || (!wanted && !m_sinkOpen))
        return;
    m_sinkRunning = wanted;
    if (!m_sinkOpen) {
        openSink();
        return;
    }
    onAudioThread([this, wanted] { wanted ? m_sink->resume() : m_sink->suspend(); });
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
    qint64 bytes = m_stream.heldBytes();
    for (const auto& loaded : m_loaded)
        bytes += loaded->heldBytes();
    return bytes;
}

// A read starts waiting for its first sound: the server's stream opens when it comes.
void SinkSpeechOutput::startSink()
{
    m_starved = true;
    m_writtenAtLastPoll = -1;
    m_lastPlayed = -1;
    m_lastProgressMs = Scheduler::shared().monotonicMs();
    m_poll = Scheduler::shared().repeat(pollIntervalMs, this, [this] { poll(); });
    wake();
}

// The sink is opened once per read; every start() connects the sink to the device's readyRead
// again, so the earlier connection goes first.
//
// The buffer size is asked for again on every start: the sink keeps what the server granted the
// last stream as its next request, and the server grants less than asked (it keeps room for its
// own latency), so a reused sink's buffer shrinks with each read until it is below the 20 ms the
// sink reads at a time, and from then on the sink never reads at all.
void SinkSpeechOutput::openSink()
{
    const QAudioDevice device = m_device.isNull() ? QMediaDevices::defaultAudioOutput() : m_device;
    startAudioThread();
    m_sinkOpen = true;
    onAudioThread([this, device] {
        if (!m_sink) {
            QAudioFormat format;
            format.setSampleRate(SpeechDecoder::sampleRate);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
            m_sink = std::make_unique<QAudioSink>(device, format);
        }
        m_sink->setBufferSize(m_sink->format().bytesForDuration(sinkBufferMs * 1000));
        QObject::disconnect(&m_stream, &QIODevice::readyRead, nullptr, nullptr);
        m_sink->start(&m_stream);
    });
}

void SinkSpeechOutput::stopSink()
{
    m_drainingSinceMs = 0;
    m_lastEnd.reset();
    if (m_poll) {
        Scheduler::shared().cancel(m_poll);
        m_poll = 0;
    }
    if (!std::exchange(m_sinkOpen, false))
        return;
    m_sinkRunning = false;
    onAudioThread([this] { m_sink->stop(); });
}

qint64 SinkSpeechOutput::played() const
{
    qint64 usecs = 0;
    if (m_sinkOpen)
        onAudioThread([&] { usecs = m_sink->processedUSecs(); });
    return usecs * SpeechDecoder::sampleRate / 1000000;
}

bool SinkSpeechOutput::announce(const SpeechStream::Event& event)
{
    const Scheduler::TimerId read = m_poll;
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
    return m_poll == read;
}

void SinkSpeechOutput::poll()
{
    m_stream.pump();
    const qint64 now = played();
    // The sink counts in microseconds: a sample's rounding must not hold an item's end back.
    const QList<SpeechStream::Event> due = m_stream.takeEvents(now + SpeechDecoder::sampleRate / 1000);
    const bool over = m_stream.isIdle() && !m_stream.hasEvents();
    for (qsizetype i = 0; i < due.size(); ++i) {
        // The read's last end waits until its sound has left the server (below).
        if (over && i == due.size() - 1 && due[i].kind != SpeechStream::Event::Kind::Started) {
            m_lastEnd = due[i];
            break;
        }
        if (!announce(due[i]))
            return; // a listener stopped the read or started another one
    }
    m_stream.forget(now);

    if (over) {
        drain();
        return;
    }
    m_drainingSinceMs = 0;
    // An item queued while the last one drained: that one is simply over now.
    if (m_lastEnd && !announce(*std::exchange(m_lastEnd, std::nullopt)))
        return;
    bool sinkBroken = false;
    if (m_sinkOpen)
        onAudioThread([&] { sinkBroken = m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError; });
    if (m_paused && !sinkBroken)
        return;
    waitWhileDry(now);
    const qint64 nowMs = Scheduler::shared().monotonicMs();
    if (now != m_lastPlayed) {
        m_lastPlayed = now;
        m_lastProgressMs = nowMs;
    } else if (sinkBroken || nowMs - m_lastProgressMs >= stallTimeoutMs) {
        failStalled();
    }
}

// The next item is still on its way and the server has played all it was given: the stream is
// corked until sound comes.
void SinkSpeechOutput::waitWhileDry(qint64 played)
{
    const qint64 written = m_stream.written();
    const bool allPlayed = played + SpeechDecoder::sampleRate / 1000 >= written;
    if (m_starved || written != m_writtenAtLastPoll || !allPlayed || m_stream.hasSound()) {
        m_writtenAtLastPoll = written;
        return;
    }
    m_starved = true;
    updateSink();
}

// Stopping the sink drops what the sound server still holds: the read's last sound is let out
// first, for as long as the server's buffer takes, and only then is the last item over.
void SinkSpeechOutput::drain()
{
    const qint64 nowMs = Scheduler::shared().monotonicMs();
    if (!m_drainingSinceMs)
        m_drainingSinceMs = nowMs;
    if (nowMs - m_drainingSinceMs < sinkBufferMs + pollIntervalMs)
        return;
    const std::optional<SpeechStream::Event> last = std::exchange(m_lastEnd, std::nullopt);
    stopSink();
    m_stream.clear();
    if (last)
        announce(*last);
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
