#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Fetches one audio address and decodes it, on a thread of its own, to mono 16-bit PCM at
// sampleRate (any other rate or channel count is resampled). Decoding runs at most
// aheadSamples ahead of what has been taken, so a long audio is never held whole.
//
// take(), progress and the end state are safe to use from any thread; `onData` is called on the
// decoding thread whenever new PCM arrives or decoding ends.
class SpeechDecoder {
public:
    static constexpr int sampleRate = 24000;
    // Three minutes of speech: enough to ride out a slow network, small enough to keep.
    static constexpr qint64 defaultAheadSamples = qint64(sampleRate) * 180;
    // A connection that delivers nothing for this long fails the item.
    static constexpr int stallTimeoutMs = 10000;

    SpeechDecoder(QUrl url, std::function<void()> onData, qint64 aheadSamples = defaultAheadSamples);
    ~SpeechDecoder();
    SpeechDecoder(const SpeechDecoder&) = delete;
    SpeechDecoder& operator=(const SpeechDecoder&) = delete;

    const QUrl& url() const { return m_url; }

    // Copies up to `max` samples into `out` and drops them from the queue; returns the count.
    qsizetype take(qint16* out, qsizetype max);
    // Decoding has ended (completely or with an error) and every sample has been taken.
    bool drained() const;
    // The failure that ended decoding; empty when there was none (yet).
    QString error() const;
    // Samples waiting to be taken.
    qsizetype buffered() const;
    // Memory held for decoded PCM, taken or not, in bytes.
    qsizetype heldBytes() const;
    // The length in samples: the container's figure while decoding, the decoded count once
    // complete; 0 while unknown.
    qint64 lengthSamples() const { return m_length.load(); }

private:
    void run();
    bool decode();
    bool append(const qint16* samples, qsizetype count);
    void finish(const QString& error);
    static int interrupted(void* self);

    QUrl m_url;
    std::function<void()> m_onData;
    qint64 m_aheadSamples;

    mutable std::mutex m_mutex;
    std::condition_variable m_roomAvailable;
    QByteArray m_pcm;       // 16-bit samples, native byte order
    qsizetype m_readPos = 0; // bytes of m_pcm already taken
    bool m_ended = false;
    QString m_error;
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_length{0};
    std::thread m_thread;
};
