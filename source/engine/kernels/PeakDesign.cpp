#include "PeakDesign.h"

#include <algorithm>
#include <cmath>

void PeakDesign::design (double sampleRate, float hz, float q, float gainFactor, float* normalised) noexcept
{
    if (sampleRate != rate || hz != centre || q != quality)
    {
        rate = sampleRate;
        centre = hz;
        quality = q;
        // JUCE's expressions in JUCE's types and order.
        const auto omega = (2 * static_cast<float> (3.141592653589793238L) * std::max (hz, 2.0f)) / static_cast<float> (sampleRate);
        alpha = std::sin (omega) / (q * 2);
        c2 = -2 * std::cos (omega);
    }

    const auto a = std::max (0.0f, std::sqrt (gainFactor));
    const auto alphaTimesA = alpha * a;
    const auto alphaOverA = alpha / a;
    const auto a0 = 1 + alphaOverA;
    const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
    normalised[0] = (1 + alphaTimesA) * a0Inv;
    normalised[1] = c2 * a0Inv;
    normalised[2] = (1 - alphaTimesA) * a0Inv;
    normalised[3] = c2 * a0Inv;
    normalised[4] = (1 - alphaOverA) * a0Inv;
}
