#pragma once

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The counters "p50_ms" and "p95_ms" of `samples`, in milliseconds.
inline void reportP50AndP95(benchmark::State& state, const std::vector<double>& samples)
{
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}

// A benchmark's samples in milliseconds with the first one apart: the first round also meets
// what a user meets once (types built, fonts loaded), which would blur the later ones' spread.
struct FirstAndLaterSamples {
    void add(double ms)
    {
        if (first < 0)
            first = ms;
        else
            later.push_back(ms);
    }
    // The first under `firstName`, the later ones' p50 and p95.
    void report(benchmark::State& state, const char* firstName = "first_ms") const
    {
        state.counters[firstName] = first;
        reportP50AndP95(state, later);
    }

    double first = -1;
    std::vector<double> later;
};
