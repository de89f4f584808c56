#pragma once

#include <QList>
#include <algorithm>
#include <cmath>
#include <vector>

// Where a recording sounds and at what pitch, in seconds of a recording at `rate`.
//
// On a busy machine the sound server can run short for a few tens of milliseconds (the stream
// underruns, and the sound goes on where it stopped): such dropouts are bridged when counting
// where sound starts and stops, and the pitch is read from the median period, which a dropout
// does not move.
namespace SoundAnalysis {

// Dropouts up to this long are not pauses.
constexpr int dropoutMs = 150;

struct Span {
    double start;
    double end;
    double length() const { return end - start; }
};

// The stretches louder than `threshold` (RMS of 10 ms blocks) from sample `from` on; pauses
// shorter than `bridgeMs` are bridged.
inline QList<Span> sounding(const std::vector<qint16>& samples, int rate, qint64 from = 0, int bridgeMs = dropoutMs,
                            double threshold = 1000)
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

// Seconds of sound from sample `from` on, dropouts left out.
inline double heardSeconds(const std::vector<qint16>& samples, int rate, qint64 from = 0);

inline double total(const QList<Span>& spans)
{
    double sum = 0;
    for (const Span& span : spans)
        sum += span.length();
    return sum;
}

inline double heardSeconds(const std::vector<qint16>& samples, int rate, qint64 from)
{
    return total(sounding(samples, rate, from, 0));
}

// The frequency of a tone between two times, from the median distance of its rising zero
// crossings.
inline double frequency(const std::vector<qint16>& samples, int rate, double from, double to)
{
    const qint64 first = std::max<qint64>(1, qint64(from * rate));
    const qint64 last = std::min<qint64>(qint64(to * rate), qint64(samples.size()) - 1);
    std::vector<qint64> periods;
    qint64 previous = -1;
    for (qint64 i = first; i <= last; ++i) {
        if (samples[size_t(i - 1)] < 0 && samples[size_t(i)] >= 0) {
            if (previous >= 0)
                periods.push_back(i - previous);
            previous = i;
        }
    }
    if (periods.empty())
        return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    // A period is a whole number of samples: average the ones around the median for the fraction.
    const qint64 median = periods[periods.size() / 2];
    double sum = 0;
    int count = 0;
    for (qint64 p : periods)
        if (std::abs(p - median) <= 1) {
            sum += double(p);
            ++count;
        }
    return double(rate) / (sum / count);
}

} // namespace SoundAnalysis
