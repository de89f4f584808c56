#include "platform/linux/SpeechStream.h"

#include <algorithm>
#include <array>

#include <sonic.h>

namespace {
// Marks older than what the sink has played are dropped; this bounds them when nobody asks.
constexpr size_t maxMarks = 4096;
} // namespace

SpeechStream::SpeechStream(QObject* parent) : QIODevice(parent)
{
    m_sonic = sonicCreateStream(SpeechDecoder::sampleRate, 1);
}

SpeechStream::~SpeechStream()
{
    sonicDestroyStream(m_sonic);
}

void SpeechStream::clear()
{
    std::lock_guard lock(m_mutex);
    sonicDestroyStream(m_sonic);
    m_sonic = sonicCreateStream(SpeechDecoder::sampleRate, 1);
    sonicSetSpeed(m_sonic, float(m_rate));
    m_current.reset();
    m_currentConsumed = 0;
    m_queue.clear();
    m_marks.clear();
    m_events.clear();
    m_written = 0;
    m_handedOut = 0;
    m_flushed = false;
}

void SpeechStream::append(std::shared_ptr<SpeechDecoder> item)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(item));
}

void SpeechStream::setRate(double rate)
{
    std::lock_guard lock(m_mutex);
    m_rate = rate;
    sonicSetSpeed(m_sonic, float(rate));
}

void SpeechStream::pump()
{
    std::lock_guard lock(m_mutex);
    produce(nullptr, 0);
}

QList<SpeechStream::Event> SpeechStream::takeEvents(qint64 played)
{
    std::lock_guard lock(m_mutex);
    QList<Event> due;
    while (!m_events.isEmpty() && m_events.first().outputSample <= played)
        due.append(m_events.takeFirst());
    return due;
}

void SpeechStream::forget(qint64 played)
{
    std::lock_guard lock(m_mutex);
    while (m_marks.size() > 1 && m_marks[1].outputEnd <= played)
        m_marks.pop_front();
}

qint64 SpeechStream::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    qint64 total = m_current ? m_current->heldBytes() : 0;
    for (const auto& item : m_queue)
        total += item->heldBytes();
    return total;
}

SpeechStream::Position SpeechStream::positionAt(qint64 played) const
{
    std::lock_guard lock(m_mutex);
    if (m_marks.empty()) {
        if (!m_current)
            return {};
        return {m_current->url(), 0, m_current->lengthSamples()};
    }
    const auto found = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.outputEnd >= played; });
    const Mark& mark = found == m_marks.end() ? m_marks.back() : *found;
    const qint64 behind = std::max<qint64>(0, mark.outputEnd - played);
    const qint64 media = std::max<qint64>(0, mark.mediaEnd - qint64(double(behind) * mark.rate));
    return {mark.item->url(), media, mark.item->lengthSamples()};
}

bool SpeechStream::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_current && m_queue.empty();
}

bool SpeechStream::hasSound() const
{
    std::lock_guard lock(m_mutex);
    if (sonicSamplesAvailable(m_sonic) > 0)
        return true;
    // Items are handed out in order: the next one counts only once the current one has ended.
    const SpeechDecoder* next = m_current ? m_current.get() : (m_queue.empty() ? nullptr : m_queue.front().get());
    return next && next->buffered() > 0;
}

bool SpeechStream::hasEvents() const
{
    std::lock_guard lock(m_mutex);
    return !m_events.isEmpty();
}

qint64 SpeechStream::readData(char* data, qint64 maxSize)
{
    std::lock_guard lock(m_mutex);
    return qint64(produce(reinterpret_cast<qint16*>(data), qsizetype(maxSize / 2))) * 2;
}

// Hands out what the stretcher has, feeds it from the current item, and moves from item to
// item without a pause; stops when the room is full or the current item is still decoding.
qsizetype SpeechStream::produce(qint16* out, qsizetype max)
{
    std::array<qint16, 2048> input;
    qsizetype produced = 0;
    while (true) {
        if (out && produced < max && sonicSamplesAvailable(m_sonic) > 0) {
            const int count = sonicReadShortFromStream(m_sonic, out + produced, int(max - produced));
            produced += count;
            m_written += count;
            m_handedOut = m_written;
            addMark(count);
            continue;
        }
        if (!m_current && !nextItem())
            break;
        if (m_current->drained()) {
            endCurrent();
            continue;
        }
        if (!out || produced >= max)
            break;
        const qsizetype taken = m_current->take(input.data(), qsizetype(input.size()));
        if (taken == 0)
            break; // the decoder has not caught up yet
        sonicWriteShortToStream(m_sonic, input.data(), int(taken));
        m_currentConsumed += taken;
        m_flushed = false;
    }
    return produced;
}

bool SpeechStream::nextItem()
{
    if (m_queue.empty())
        return false;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_currentConsumed = 0;
    m_events.append({Event::Kind::Started, m_written + sonicSamplesAvailable(m_sonic), m_current->url(), {}});
    return true;
}

// The current item has given all it had. With nothing after it, the stretcher gives up what it
// still holds, so the end of the read sounds whole.
void SpeechStream::endCurrent()
{
    if (m_queue.empty() && !m_flushed) {
        sonicFlushStream(m_sonic);
        m_flushed = true;
    }
    const QString error = m_current->error();
    const Event::Kind kind = error.isEmpty() ? Event::Kind::Finished : Event::Kind::Failed;
    m_events.append({kind, m_written + sonicSamplesAvailable(m_sonic), m_current->url(), error});
    // The item stays reachable through the marks of its tail.
    m_marks.push_back({m_written, m_current, m_currentConsumed, m_rate});
    m_current.reset();
}

void SpeechStream::addMark(qsizetype produced)
{
    if (produced <= 0)
        return;
    std::shared_ptr<SpeechDecoder> item = m_current ? m_current : (m_marks.empty() ? nullptr : m_marks.back().item);
    if (!item)
        return;
    const qint64 consumed = m_current ? m_currentConsumed : m_marks.back().mediaEnd;
    const qint64 inside = qint64(double(sonicSamplesAvailable(m_sonic)) * m_rate);
    m_marks.push_back({m_written, item, std::max<qint64>(0, consumed - inside), m_rate});
    if (m_marks.size() > maxMarks)
        m_marks.pop_front();
}
