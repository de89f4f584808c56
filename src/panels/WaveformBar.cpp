/*
 * Computes a waveform bar's height from its index and the audio level.
 */
#include "panels/WaveformBar.h"

#include <algorithm>
#include <cmath>

double WaveformBar::height(int index, float audioLevel)
{
    const double level = std::isnan(audioLevel) ? 0.0 : std::clamp(double(audioLevel), 0.0, 1.0);
    // Adding the size before the second remainder wraps negative indexes too: -1 gives slot 8.
    const auto slot = std::size_t(((index % int(factors.size())) + int(factors.size())) % int(factors.size()));
    return level * factors[slot] * levelHeight + silentHeight;
}
