#include "reader/ReaderState.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Text.h"
#include "models/AppSettings.h"

namespace {

// A rate of 0 or less (a stored setting, or a ramp passing through one) would divide by zero
// or give a negative delay; it is read as the lowest rate adjustWPM allows.
constexpr int lowestWPM = 100;
constexpr int highestAdjustedWPM = 1000;

const QString sentenceMarks = QStringLiteral(".!?");
const QString clauseMarks = QStringLiteral(",;:");

} // namespace

ReaderState::ReaderState(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    setCurrentWPM(startingWPM());
}

ReaderState::~ReaderState()
{
    cancelTimer();
}

std::optional<QString> ReaderState::currentWord() const
{
    if (m_currentWordIndex < 0 || m_currentWordIndex >= m_allWords.size())
        return std::nullopt;
    return m_allWords.at(m_currentWordIndex);
}

void ReaderState::load(const ReadingContent& content)
{
    assign(&ReaderState::m_content, content, &ReaderState::contentChanged);
    m_allWords.clear();
    m_wordToSegmentMap.clear();
    m_imagePositions.clear();
    assign(&ReaderState::m_currentWordIndex, 0, &ReaderState::currentWordIndexChanged);
    assign(&ReaderState::m_isPlaying, false, &ReaderState::isPlayingChanged);
    assign(&ReaderState::m_showingImage, std::nullopt, &ReaderState::showingImageChanged);

    qsizetype wordTotal = 0;
    for (const ContentSegment& segment : content.segments)
        wordTotal += segment.words.size();
    m_allWords.reserve(wordTotal);
    m_wordToSegmentMap.reserve(wordTotal);
    for (int i = 0; i < content.segments.size(); ++i) {
        const ContentSegment& segment = content.segments.at(i);
        if (segment.isImage()) {
            // An image before the first word has no word to follow and is never shown; a later
            // image after the same word replaces an earlier one.
            if (!m_allWords.isEmpty())
                m_imagePositions.insert(int(m_allWords.size() - 1), segment);
            continue;
        }
        for (int j = 0; j < segment.words.size(); ++j) {
            m_wordToSegmentMap.append({i, j});
            m_allWords.append(segment.words.at(j));
        }
    }

    setCurrentWPM(startingWPM());
}

void ReaderState::play()
{
    if (m_isPlaying || m_currentWordIndex >= m_allWords.size())
        return;
    assign(&ReaderState::m_isPlaying, true, &ReaderState::isPlayingChanged);
    m_rampStartMs = Scheduler::shared().monotonicMs();
    cancelTimer();
    scheduleNextWord();
}

void ReaderState::adjustWPM(int delta)
{
    setCurrentWPM(std::clamp<qint64>(qint64(m_currentWPM) + delta, lowestWPM, highestAdjustedWPM));
    if (!m_isPlaying)
        return;
    cancelTimer();
    scheduleNextWord();
}

void ReaderState::reset()
{
    assign(&ReaderState::m_isPlaying, false, &ReaderState::isPlayingChanged);
    cancelTimer();
    assign(&ReaderState::m_currentWordIndex, 0, &ReaderState::currentWordIndexChanged);
    assign(&ReaderState::m_showingImage, std::nullopt, &ReaderState::showingImageChanged);
    setCurrentWPM(startingWPM());
}

void ReaderState::continueAfterImage()
{
    // While playing there is no image stop to leave, and stepping on would move a word ahead
    // with a second tick pending beside the first. Stopped, the step would do nothing, so
    // playback simply waits for play().
    if (m_isPlaying)
        return;
    assign(&ReaderState::m_showingImage, std::nullopt, &ReaderState::showingImageChanged);
    if (m_settings.rampEnabled())
        setCurrentWPM(std::max<qint64>(qint64(m_currentWPM) - 50, m_settings.rampStartWPM()));
}

void ReaderState::scheduleNextWord()
{
    if (!m_isPlaying)
        return;
    updateRampWPM();
    m_timer = Scheduler::shared().schedule(delayMsForCurrentWord(), this, [this] {
        m_timer.reset();
        advance();
    });
}

// The delay after the word on show: 60000 / currentWPM ms, plus punctuationPauseMs after a
// sentence mark or half of it after a clause mark, as one exact sum rounded once to the nearest
// whole millisecond (halves up). Rounding each delay on its own terms keeps a long run on time
// where truncating would drift early. The Scheduler's finest step, 1 ms, is the shortest delay;
// a negative pause counts as none.
qint64 ReaderState::delayMsForCurrentWord() const
{
    double delayMs = 60000.0 / m_currentWPM;
    const std::optional<QString> word = currentWord();
    if (m_settings.pauseOnPunctuation() && word) {
        const double pauseMs = std::max(0, m_settings.punctuationPauseMs());
        const QString last = Text::lastCharacter(*word);
        if (last.size() == 1 && sentenceMarks.contains(last))
            delayMs += pauseMs;
        else if (last.size() == 1 && clauseMarks.contains(last))
            delayMs += pauseMs / 2;
    }
    return std::max<qint64>(1, std::llround(delayMs));
}

void ReaderState::advance()
{
    if (!m_isPlaying)
        return;
    const auto image = m_imagePositions.constFind(m_currentWordIndex);
    if (image != m_imagePositions.constEnd()) {
        assign(&ReaderState::m_isPlaying, false, &ReaderState::isPlayingChanged);
        cancelTimer();
        assign(&ReaderState::m_showingImage, *image, &ReaderState::showingImageChanged);
        assign(&ReaderState::m_currentWordIndex, m_currentWordIndex + 1, &ReaderState::currentWordIndexChanged);
        return;
    }
    assign(&ReaderState::m_currentWordIndex, m_currentWordIndex + 1, &ReaderState::currentWordIndexChanged);
    if (m_currentWordIndex < m_allWords.size()) {
        scheduleNextWord();
        return;
    }
    assign(&ReaderState::m_isPlaying, false, &ReaderState::isPlayingChanged);
    cancelTimer();
}

// The rate climbs (or falls) in a straight line from rampStartWPM to targetWPM, truncated
// toward zero, over rampDuration seconds after the last start. A ramp of no length is over at
// once.
void ReaderState::updateRampWPM()
{
    if (!m_settings.rampEnabled() || !m_rampStartMs)
        return;
    const qint64 start = m_settings.rampStartWPM();
    const qint64 target = m_settings.targetWPM();
    const double durationMs = m_settings.rampDuration() * 1000;
    const qint64 elapsedMs = Scheduler::shared().monotonicMs() - *m_rampStartMs;
    if (!(durationMs > 0) || elapsedMs >= durationMs) {
        setCurrentWPM(target);
        return;
    }
    // In whole milliseconds, so that an exact step (250 at 7.5 s of a 15 s ramp) is not lost to a
    // binary fraction and truncated to the one below.
    setCurrentWPM(start + qint64(std::trunc(double(target - start) * double(elapsedMs) / durationMs)));
}

void ReaderState::cancelTimer()
{
    if (m_timer)
        Scheduler::shared().cancel(*m_timer);
    m_timer.reset();
}

int ReaderState::startingWPM() const
{
    return m_settings.rampEnabled() ? m_settings.rampStartWPM() : m_settings.targetWPM();
}

void ReaderState::setCurrentWPM(qint64 wpm)
{
    const int rate = wpm > 0 ? int(std::min<qint64>(wpm, std::numeric_limits<int>::max())) : lowestWPM;
    assign(&ReaderState::m_currentWPM, rate, &ReaderState::currentWPMChanged);
}

template <typename T>
void ReaderState::assign(T ReaderState::*field, std::type_identity_t<T> value, void (ReaderState::*changed)())
{
    emit aboutToChange();
    this->*field = std::move(value);
    emit(this->*changed)();
}
