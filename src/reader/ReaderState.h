#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>
#include <type_traits>

#include "foundation/Scheduler.h"
#include "models/ContentSegment.h"
#include "models/ReadingContent.h"

class AppSettings;

// Plays a document one word at a time. Each start ramps the rate in a straight line from
// rampStartWPM to targetWPM over rampDuration seconds; a word ending in a sentence mark is shown
// punctuationPauseMs longer (half that after a comma, semicolon or colon); an image segment
// between words stops playback until continueAfterImage and play. Settings are read when each
// step needs them, so a change applies at the next word.
//
// One tick at most is pending, on Scheduler::shared() with the engine as its context, so a
// tick that falls due after the engine is gone does nothing. Before each assignment of a
// published property (content, isPlaying, currentWordIndex, currentWPM, showingImage) the
// engine announces aboutToChange(); then the property's own signal fires.
class ReaderState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(int currentWordIndex READ currentWordIndex NOTIFY currentWordIndexChanged)
    Q_PROPERTY(int currentWPM READ currentWPM NOTIFY currentWPMChanged)

public:
    struct WordPosition {
        int segmentIndex;
        int wordIndexInSegment;
        bool operator==(const WordPosition&) const = default;
    };

    // Starts as after reset with no content: no words, stopped, no image, no tick.
    explicit ReaderState(AppSettings& settings, QObject* parent = nullptr);
    ~ReaderState() override;

    const std::optional<ReadingContent>& content() const { return m_content; }
    bool isPlaying() const { return m_isPlaying; }
    // Index into allWords of the word on show; the number of words once the last has passed.
    int currentWordIndex() const { return m_currentWordIndex; }
    // The rate of the next delay; never 0 or less.
    int currentWPM() const { return m_currentWPM; }
    // The image playback stopped at, if it is stopped at one.
    const std::optional<ContentSegment>& showingImage() const { return m_showingImage; }
    std::optional<QString> currentWord() const;

    const QStringList& allWords() const { return m_allWords; }
    const QList<WordPosition>& wordToSegmentMap() const { return m_wordToSegmentMap; }
    // Word index after which each image is shown.
    const QHash<int, ContentSegment>& imagePositions() const { return m_imagePositions; }

    // Replaces the content and rewinds, without starting. A tick still pending from before
    // finds playback stopped and does nothing.
    void load(const ReadingContent& content);
    // Starts or resumes at the word on show and restarts the ramp; nothing while playing or
    // after the last word.
    void play();
    // Moves the rate by `delta` within 100...1000; while playing, the word on show gets a full
    // new delay at once (with the ramp on, that delay's recomputation overrides the change).
    void adjustWPM(int delta);
    // Stops and rewinds to the first word, keeping the content.
    void reset();
    // Leaves an image stop and eases the ramp's rate back by 50; playback waits for play().
    void continueAfterImage();

signals:
    void aboutToChange();
    void contentChanged();
    void isPlayingChanged();
    void currentWordIndexChanged();
    void currentWPMChanged();
    void showingImageChanged();

private:
    void scheduleNextWord();
    void advance();
    void updateRampWPM();
    void cancelTimer();
    // The rate a stopped engine starts from: rampStartWPM with the ramp on, else targetWPM.
    int startingWPM() const;
    void setCurrentWPM(qint64 wpm);
    qint64 delayMsForCurrentWord() const;

    template <typename T>
    void assign(T ReaderState::*field, std::type_identity_t<T> value, void (ReaderState::*changed)());

    AppSettings& m_settings;
    std::optional<ReadingContent> m_content;
    bool m_isPlaying = false;
    int m_currentWordIndex = 0;
    int m_currentWPM = 0;
    std::optional<ContentSegment> m_showingImage;

    QStringList m_allWords;
    QList<WordPosition> m_wordToSegmentMap;
    QHash<int, ContentSegment> m_imagePositions;
    std::optional<Scheduler::TimerId> m_timer;
    // Monotonic milliseconds of the last start; the ramp is measured from here.
    std::optional<qint64> m_rampStartMs;
};
