#include "BlockMath.h"

namespace blockmath
{
    double sumOfSquares (const float* x, int numSamples) noexcept
    {
        constexpr int ways = 8;
        double partial[ways] {};
        int i = 0;
        for (; i + ways <= numSamples; i += ways)
            for (int j = 0; j < ways; ++j)
                partial[j] += (double) x[i + j] * (double) x[i + j];

        double sum = 0.0;
        for (int j = 0; j < ways; ++j)
            sum += partial[j];
        for (; i < numSamples; ++i)
            sum += (double) x[i] * (double) x[i];
        return sum;
    }

    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept
    {
        const auto length = (float) numSamples;
        for (int i = 0; i < numSamples; ++i)
            x[i] *= start + change * (float) i / length;
    }
}
