#pragma once

#include <QAudio>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QMetaObject>
#include <functional>
#include <memory>

class QAudioSource;

// One capture from an input device through QAudioSource (PulseAudio, or PipeWire's pulse
// server). It lives on the thread that creates it, which needs an event loop: QAudioSource
// collects its samples there on a timer, and the handlers run there too.
class AudioCaptureSession final {
public:
    // Samples in the session's format, in the chunks the sound server delivers.
    using BufferHandler = std::function<void(const char* data, qsizetype bytes)>;
    // The stream ended with an error, as when its device or the sound server goes away; no
    // buffer follows.
    using DeviceLostHandler = std::function<void()>;

    AudioCaptureSession(const QAudioDevice& device, const QAudioFormat& format, BufferHandler onBuffer,
                        DeviceLostHandler onDeviceLost);
    ~AudioCaptureSession();
    AudioCaptureSession(const AudioCaptureSession&) = delete;
    AudioCaptureSession& operator=(const AudioCaptureSession&) = delete;

    // Starts capturing; false when the sound server did not start the stream.
    bool start();
    void stop();

private:
    class Sink;
    void streamStateChanged(QAudio::State state);

    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    DeviceLostHandler m_onDeviceLost;
    QMetaObject::Connection m_stateWatch;
};
