#pragma once

#include "SpectrumTestSupport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

// A true-peak meter for the tests, made apart from the audio path's own: the
// signal interpolated four times between its samples, as ITU-R BS.1770
// defines true peak, here through a long (64 taps a point) Kaiser-windowed
// sinc in double precision, so it reads closer to the peaks between samples
// than a meter's 48-tap filter would.
namespace TruePeakMeter
{
    constexpr int halfTaps = 32;

    // The largest magnitude of the samples and of the points a quarter, a half
    // and three quarters after them, for samples `from` to `to` (by default
    // all; silence is taken before and after the signal).
    inline double truePeak (const std::vector<float>& x, long from = 0, long to = -1)
    {
        constexpr double pi = juce::MathConstants<double>::pi;
        constexpr double beta = 9.0;
        std::array<std::array<double, 2 * halfTaps>, 3> kernel {};
        for (int p = 0; p < 3; ++p)
        {
            const auto t = (p + 1) / 4.0;
            for (int k = 0; k < 2 * halfTaps; ++k)
            {
                const auto u = (double) (k - (halfTaps - 1)) - t;
                const auto r = u / halfTaps;
                const auto w = std::abs (r) < 1.0 ? SpectrumTestSupport::besselI0 (beta * std::sqrt (1.0 - r * r)) / SpectrumTestSupport::besselI0 (beta) : 0.0;
                kernel[(size_t) p][(size_t) k] = std::sin (pi * u) / (pi * u) * w;
            }
        }
        const auto n = (long) x.size();
        if (to < 0)
            to = n;
        double peak = 0.0;
        for (long i = from; i < to; ++i)
        {
            peak = std::max (peak, (double) std::abs (x[(size_t) i]));
            for (const auto& h : kernel)
            {
                double sum = 0.0;
                for (int k = 0; k < 2 * halfTaps; ++k)
                {
                    const auto j = i - (halfTaps - 1) + k;
                    if (j >= 0 && j < n)
                        sum += h[(size_t) k] * x[(size_t) j];
                }
                peak = std::max (peak, std::abs (sum));
            }
        }
        return peak;
    }

    inline double dB (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-12)); }
}
