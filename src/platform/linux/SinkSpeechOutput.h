#pragma once

#include <QAudioDevice>
#include <QHash>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "platform/SpeechOutput.h"
#include "platform/linux/SpeechStream.h"

class QAudioSink;

// Speech on the desktop's sound server: each item is decoded to PCM on its own thread and
// played through one QAudioSink that opens with the read's first sound and stays open for the
// rest of it (corked while the next item is still on its way), so items follow each other
// without a gap; a time stretcher between them sets the rate without touching the pitch.
//
// The sink lives on an audio thread of its own: it asks for 20 ms of sound at a time, and a main
// thread busy for longer than the sink's small buffer (a window opening, a busy machine) would
// otherwise leave holes in the speech.
class SinkSpeechOutput final : public SpeechOutput {
    Q_OBJECT

public:
    // How often the sink's progress is looked at: item ends, position, a sound server that hangs.
    static constexpr qint64 pollIntervalMs = 40;
    // No progress for this long while playing fails the item.
    static constexpr qint64 stallTimeoutMs = 10000;

    explicit SinkSpeechOutput(QAudioDevice device = {}, QObject* parent = nullptr);
    ~SinkSpeechOutput() override;

    void load(const QUrl& url) override;
    void playNow(const QUrl& url) override;
    void playNext(const QUrl& url) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setRate(double rate) override;
    double currentTime() const override;
    double duration() const override;

    // Memory held for the decoded PCM of this output's items, in bytes (benchmarks).
    qint64 bufferedBytes() const;
    // Output samples handed to the sink since the read started (benchmarks).
    qint64 writtenSamples() const { return m_stream.written(); }

private:
    std::shared_ptr<SpeechDecoder> decoderFor(const QUrl& url);
    void startSink();
    void openSink();
    void stopSink();
    void wake();
    void updateSink();
    void waitWhileDry(qint64 played);
    void poll();
    void drain();
    // Emits the event's signal; false when a listener stopped the read or started another.
    bool announce(const SpeechStream::Event& event);
    void failStalled();
    qint64 played() const;
    void startAudioThread();
    // Runs `work` on the audio thread and waits for it.
    void onAudioThread(const std::function<void()>& work) const;

    QAudioDevice m_device;
    QThread m_audioThread;
    QObject* m_audioContext = nullptr; // lives on the audio thread, from the first read on
    std::unique_ptr<QAudioSink> m_sink; // made, used and deleted on the audio thread
    SpeechStream m_stream;
    QHash<QUrl, std::shared_ptr<SpeechDecoder>> m_loaded;
    bool m_paused = false;
    bool m_starved = false;     // the read waits for its next sound
    bool m_sinkOpen = false;    // the server's stream exists for this read
    bool m_sinkRunning = false; // and is not corked
    qint64 m_writtenAtLastPoll = 0;
    Scheduler::TimerId m_poll = 0;
    qint64 m_lastPlayed = -1;
    qint64 m_lastProgressMs = 0;
    qint64 m_drainingSinceMs = 0; // the read is over; its last sound is still in the server
    std::optional<SpeechStream::Event> m_lastEnd; // announced once that sound is out
    QUrl m_sounding;
};
