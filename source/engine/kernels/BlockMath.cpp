#include "BlockMath.h"

#include <cmath>

namespace blockmath
{
    Energy energy (const float* x, int numSamples) noexcept
    {
        constexpr int ways = 8;
        double partial[ways] {};
        float peaks[ways] {};
        // (m > p ? m : p) is the vector max instruction exactly, so it
        // vectorises; a NaN in m leaves p as it was.
        auto larger = [] (float p, float m) noexcept { return m > p ? m : p; };
        int i = 0;
        for (; i + ways <= numSamples; i += ways)
            for (int j = 0; j < ways; ++j)
            {
                partial[j] += (double) x[i + j] * (double) x[i + j];
                peaks[j] = larger (peaks[j], std::abs (x[i + j]));
            }

        Energy e;
        for (int j = 0; j < ways; ++j)
        {
            e.sumOfSquares += partial[j];
            e.peak = larger (e.peak, peaks[j]);
        }
        for (; i < numSamples; ++i)
        {
            e.sumOfSquares += (double) x[i] * (double) x[i];
            e.peak = larger (e.peak, std::abs (x[i]));
        }
        return e;
    }

    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept
    {
        const auto length = (float) numSamples;
        for (int i = 0; i < numSamples; ++i)
            x[i] *= start + change * (float) i / length;
    }
}
