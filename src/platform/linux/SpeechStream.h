#pragma once

#include <QIODevice>
#include <QList>
#include <QUrl>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/linux/SpeechDecoder.h"

struct sonicStreamStruct;

// The sound card's view of a read: the PCM of the queued items, one after the other, through
// a time stretcher at the chosen rate, read by the sink in pull mode on the main thread.
//
// It counts what it hands out in output samples, and keeps enough marks to say, for an output
// sample the sink reports as played, which item sounds and where in its own audio. Item
// starts and ends become events at their output sample; the owner takes those the sink has
// played.
//
// The sink reads it on the audio thread; everything else is called on the main thread, so every
// member takes the stream's lock.
//
// The device never reports its end: a sink treats the end of its source as the end of the
// stream, and an item still decoding must read as a wait, not as the end.
class SpeechStream final : public QIODevice {
    Q_OBJECT

public:
    struct Event {
        enum class Kind { Started, Finished, Failed };
        Kind kind;
        qint64 outputSample;
        QUrl url;
        QString message;
    };
    struct Position {
        QUrl url;
        qint64 mediaSample = 0;
        qint64 lengthSamples = 0;
    };

    explicit SpeechStream(QObject* parent = nullptr);
    ~SpeechStream() override;

    // Forgets every item and starts counting from zero.
    void clear();
    void append(std::shared_ptr<SpeechDecoder> item);
    bool isIdle() const;
    // Whether a read now would hand out sound: the stretcher holds some, or the item due next
    // has decoded samples waiting. Call pump() first, so that ended items are passed.
    bool hasSound() const;
    void setRate(double rate);

    // Moves past items whose decoding has ended with nothing left to play, so that an empty or
    // failed item ends even while the sink asks for nothing.
    void pump();
    // Events at or before `played` output samples, oldest first, removed from the stream.
    QList<Event> takeEvents(qint64 played);
    bool hasEvents() const;
    // Drops what only served positions before `played`.
    void forget(qint64 played);
    // The item sounding at `played` output samples and the media position there.
    Position positionAt(qint64 played) const;
    // Output samples handed out since the read started; read without the lock, for benchmarks.
    qint64 written() const { return m_handedOut.load(); }
    // Memory held for the decoded PCM of the current and queued items, in bytes.
    qint64 heldBytes() const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Mark {
        qint64 outputEnd;
        std::shared_ptr<SpeechDecoder> item;
        qint64 mediaEnd;
        double rate;
    };

    qsizetype produce(qint16* out, qsizetype max);
    bool nextItem();
    void endCurrent();
    void addMark(qsizetype produced);

    mutable std::mutex m_mutex;
    sonicStreamStruct* m_sonic = nullptr;
    double m_rate = 1.0;
    std::shared_ptr<SpeechDecoder> m_current;
    qint64 m_currentConsumed = 0; // media samples of the current item fed to the stretcher
    std::deque<std::shared_ptr<SpeechDecoder>> m_queue;
    std::deque<Mark> m_marks;
    QList<Event> m_events;
    qint64 m_written = 0;
    std::atomic<qint64> m_handedOut{0};
    bool m_flushed = false;
};
