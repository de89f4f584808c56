#pragma once

#include <QList>
#include <cmath>
#include <vector>

// Where a recording sounds and at what pitch, in seconds of a recording at `rate`.
namespace SoundAnalysis {

struct Span {
    double start;
    double end;
    double length() const { return end - start; }
};

// The stretches louder than `threshold` (RMS of 10 ms blocks) from sample `from` on; pauses
// shorter than `bridgeMs` are bridged.
inline QList<Span> sounding(const std::vector<qint16>& samples, int rate, qint64 from = 0, double threshold = 1000,
                            int bridgeMs = 60)
{
    const qint64 block = rate / 100;
    QList<Span> spans;
    for (qint64 at = from; at + block <= qint64(samples.size()); at += block) {
        double sum = 0;
        for (qint64 i = at; i < at + block; ++i)
            sum += double(samples[size_t(i)]) * samples[size_t(i)];
        if (std::sqrt(sum / double(block)) < threshold)
            continue;
        const double start = double(at) / rate;
        const double end = double(at + block) / rate;
        if (!spans.isEmpty() && start - spans.last().end <= bridgeMs / 1000.0)
            spans.last().end = end;
        else
            spans.append({start, end});
    }
    return spans;
}

inline double total(const QList<Span>& spans)
{
    double sum = 0;
    for (const Span& span : spans)
        sum += span.length();
    return sum;
}

// The frequency of a tone between two times, from its rising zero crossings.
inline double frequency(const std::vector<qint16>& samples, int rate, double from, double to)
{
    const qint64 first = qint64(from * rate);
    const qint64 last = std::min<qint64>(qint64(to * rate), qint64(samples.size()) - 1);
    qint64 firstCrossing = -1;
    qint64 lastCrossing = -1;
    int crossings = 0;
    for (qint64 i = first + 1; i <= last; ++i) {
        if (samples[size_t(i - 1)] < 0 && samples[size_t(i)] >= 0) {
            if (firstCrossing < 0)
                firstCrossing = i;
            else
                ++crossings;
            lastCrossing = i;
        }
    }
    if (crossings == 0)
        return 0;
    return double(crossings) * rate / double(lastCrossing - firstCrossing);
}

} // namespace SoundAnalysis
