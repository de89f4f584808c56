#include "platform/linux/AudioCaptureSession.h"

#include <QAudioSource>
#include <algorithm>
#include <QIODevice>
#include <QMediaDevices>

// Where QAudioSource pushes the samples. The sound server quietly moves a stream whose device
// disappears to another one, so every chunk first checks that the device is still there.
class AudioCaptureSession::Sink final : public QIODevice {
public:
    Sink(QByteArray deviceId, BufferHandler onBuffer, DeviceLostHandler onDeviceLost)
        : m_deviceId(std::move(deviceId)), m_onBuffer(std::move(onBuffer)), m_onDeviceLost(std::move(onDeviceLost))
    {
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }

    qint64 writeData(const char* data, qint64 bytes) override
    {
        if (m_lost)
            return bytes;
        if (!devicePresent()) {
            m_lost = true;
            m_onDeviceLost();
            return bytes;
        }
        m_onBuffer(data, bytes);
        return bytes;
    }

private:
    bool devicePresent() const
    {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        return std::any_of(inputs.begin(), inputs.end(),
                           [this](const QAudioDevice& input) { return input.id() == m_deviceId; });
    }

    QByteArray m_deviceId;
    BufferHandler m_onBuffer;
    DeviceLostHandler m_onDeviceLost;
    bool m_lost = false;
};

AudioCaptureSession::AudioCaptureSession(const QAudioDevice& device, const QAudioFormat& format,
                                         BufferHandler onBuffer, DeviceLostHandler onDeviceLost)
    : m_sink(std::make_unique<Sink>(device.id(), std::move(onBuffer), std::move(onDeviceLost))),
      m_source(std::make_unique<QAudioSource>(device, format))
{
}

AudioCaptureSession::~AudioCaptureSession()
{
    stop();
}

bool AudioCaptureSession::start()
{
    m_sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    m_source->start(m_sink.get());
    return m_source->state() == QAudio::ActiveState || m_source->state() == QAudio::IdleState;
}

void AudioCaptureSession::stop()
{
    m_source->stop();
    m_sink->close();
}
