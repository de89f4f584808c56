/*
 * Captures audio by letting a QAudioSource write into a small write-only device, which passes each
 * chunk straight on to the buffer handler. The source's state is watched only once the stream
 * runs, and the first failure ends that watch before the loss is reported. A deliberate stop ends
 * the watch too, so it is never taken for a loss.
 */
#include "platform/linux/AudioCaptureSession.h"

#include <QAudioSource>
#include <QIODevice>

// Where QAudioSource pushes the samples.
class AudioCaptureSession::Sink final : public QIODevice {
public:
    explicit Sink(BufferHandler onBuffer) : m_onBuffer(std::move(onBuffer)) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 bytes) override
    {
        m_onBuffer(data, bytes);
        return bytes;
    }

private:
    BufferHandler m_onBuffer;
};

AudioCaptureSession::AudioCaptureSession(const QAudioDevice& device, const QAudioFormat& format,
                                         BufferHandler onBuffer, DeviceLostHandler onDeviceLost)
    : m_sink(std::make_unique<Sink>(std::move(onBuffer))),
      m_source(std::make_unique<QAudioSource>(device, format)),
      m_onDeviceLost(std::move(onDeviceLost))
{
}

AudioCaptureSession::~AudioCaptureSession()
{
    // Members go in reverse order, the loss handler before the source, so the watch that calls it
    // must be gone by then.
    stop();
}

bool AudioCaptureSession::start()
{
    m_sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    m_source->start(m_sink.get());
    // Idle counts as started, since a fresh stream may have no samples yet. On false no watch is
    // set, so a failed start reaches the caller by the return value alone.
    const bool running = m_source->state() == QAudio::ActiveState || m_source->state() == QAudio::IdleState;
    if (running)
        m_stateWatch = QObject::connect(m_source.get(), &QAudioSource::stateChanged, m_sink.get(),
                                        [this](QAudio::State state) { streamStateChanged(state); });
    return running;
}

void AudioCaptureSession::stop()
{
    QObject::disconnect(m_stateWatch); // our own stop is no failure
    m_source->stop();
    m_sink->close();
}

void AudioCaptureSession::streamStateChanged(QAudio::State state)
{
    // An I/O or fatal error counts in any state, other errors only once the stream has stopped: an
    // underrun while idle passes, and so does a stop with NoError.
    const QAudio::Error error = m_source->error();
    const bool failed = error == QAudio::IOError || error == QAudio::FatalError
                        || (state == QAudio::StoppedState && error != QAudio::NoError);
    if (!failed)
        return;
    QObject::disconnect(m_stateWatch);
    m_onDeviceLost();
}
