// Compiled once per instruction set by Highway's foreach_target; each call
// runs the best version this CPU has. Every version does the same operations
// on the same values in the same order as the one-lane (scalar) version, so
// all give the same results to the bit.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/kernels/BlockMath.cpp"
#include "engine/kernels/KernelTargets.h"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/kernels/BlockMath.h"

#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace blockmath
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    constexpr int ways = 8;

    // (m > p ? m : p): a NaN in m leaves p as it was.
    inline float larger (float p, float m) noexcept { return m > p ? m : p; }

    Energy energyOf (const float* x, int numSamples)
    {
        // Partial sum j takes samples i + j; a vector of them holds several
        // consecutive j.
        const hn::CappedTag<double, ways> dd;
        const hn::Rebind<float, decltype (dd)> df;
        constexpr int width = (int) hn::MaxLanes (dd);
        constexpr int vectors = ways / width;

        hn::Vec<decltype (dd)> sums[vectors];
        hn::Vec<decltype (df)> peaks[vectors];
        for (int v = 0; v < vectors; ++v)
        {
            sums[v] = hn::Zero (dd);
            peaks[v] = hn::Zero (df);
        }
        int i = 0;
        for (; i + ways <= numSamples; i += ways)
            for (int v = 0; v < vectors; ++v)
            {
                const auto samples = hn::LoadU (df, x + i + v * width);
                const auto wide = hn::PromoteTo (dd, samples);
                sums[v] = hn::Add (sums[v], hn::Mul (wide, wide));
                const auto magnitude = hn::Abs (samples);
                peaks[v] = hn::IfThenElse (hn::Gt (magnitude, peaks[v]), magnitude, peaks[v]);
            }

        alignas (64) double partial[ways];
        alignas (64) float partialPeaks[ways];
        for (int v = 0; v < vectors; ++v)
        {
            hn::Store (sums[v], dd, partial + v * width);
            hn::Store (peaks[v], df, partialPeaks + v * width);
        }

        Energy e;
        for (int j = 0; j < ways; ++j)
        {
            e.sumOfSquares += partial[j];
            e.peak = larger (e.peak, partialPeaks[j]);
        }
        for (; i < numSamples; ++i)
        {
            e.sumOfSquares += (double) x[i] * (double) x[i];
            e.peak = larger (e.peak, std::abs (x[i]));
        }
        return e;
    }

    void gainRamp (float* x, int numSamples, float start, float change)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        // Sample indices counted in floats: exact for any block below 2^24.
        auto index = hn::Iota (d, 0.0f);
        const auto step = hn::Set (d, (float) width);
        const auto length = hn::Set (d, (float) numSamples);
        const auto startGain = hn::Set (d, start);
        const auto changeGain = hn::Set (d, change);
        int i = 0;
        for (; i + width <= numSamples; i += width)
        {
            const auto gain = hn::Add (startGain, hn::Div (hn::Mul (changeGain, index), length));
            hn::StoreU (hn::Mul (hn::LoadU (d, x + i), gain), d, x + i);
            index = hn::Add (index, step);
        }
        const auto scalarLength = (float) numSamples;
        for (; i < numSamples; ++i)
            x[i] *= start + change * (float) i / scalarLength;
    }

    template <int phases>
    void peaksOf (const float* x, int count, const float* kernel, float* peaks)
    {
        constexpr int taps = interpolationTaps;
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        int j = 0;
        for (; j + width <= count; j += width)
        {
            hn::Vec<decltype (d)> sums[phases];
            for (int p = 0; p < phases; ++p)
                sums[p] = hn::Zero (d);
            for (int k = 0; k < taps; ++k)
            {
                const auto v = hn::LoadU (d, x + j + k);
                for (int p = 0; p < phases; ++p)
                    sums[p] = hn::Add (sums[p], hn::Mul (hn::Set (d, kernel[p * taps + k]), v));
            }
            auto m = hn::Abs (sums[0]);
            for (int p = 1; p < phases; ++p)
            {
                const auto a = hn::Abs (sums[p]);
                m = hn::IfThenElse (hn::Gt (a, m), a, m);
            }
            const auto before = hn::LoadU (d, peaks + j);
            hn::StoreU (hn::IfThenElse (hn::Gt (m, before), m, before), d, peaks + j);
        }
        for (; j < count; ++j)
        {
            float sums[phases] {};
            for (int k = 0; k < taps; ++k)
                for (int p = 0; p < phases; ++p)
                    sums[p] += kernel[p * taps + k] * x[j + k];
            auto m = std::abs (sums[0]);
            for (int p = 1; p < phases; ++p)
                m = larger (m, std::abs (sums[p]));
            peaks[j] = larger (peaks[j], m);
        }
    }

    void peaksBetween (const float* x, int count, const float* kernel, float* peaks, int phases)
    {
        if (phases == 1)
            peaksOf<1> (x, count, kernel, peaks);
        else
            peaksOf<interpolationPhases> (x, count, kernel, peaks);
    }

    void midSide (float* left, float* right, int numSamples)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        const auto half = hn::Set (d, 0.5f);
        int i = 0;
        for (; i + width <= numSamples; i += width)
        {
            const auto l = hn::LoadU (d, left + i);
            const auto r = hn::LoadU (d, right + i);
            hn::StoreU (hn::Mul (hn::Add (l, r), half), d, left + i);
            hn::StoreU (hn::Mul (hn::Sub (l, r), half), d, right + i);
        }
        for (; i < numSamples; ++i)
        {
            const auto l = left[i], r = right[i];
            left[i] = (l + r) * 0.5f;
            right[i] = (l - r) * 0.5f;
        }
    }

    void leftRight (float* mid, float* side, int numSamples)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        int i = 0;
        for (; i + width <= numSamples; i += width)
        {
            const auto m = hn::LoadU (d, mid + i);
            const auto s = hn::LoadU (d, side + i);
            hn::StoreU (hn::Add (m, s), d, mid + i);
            hn::StoreU (hn::Sub (m, s), d, side + i);
        }
        for (; i < numSamples; ++i)
        {
            const auto m = mid[i], s = side[i];
            mid[i] = m + s;
            side[i] = m - s;
        }
    }
}
}
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace blockmath
{
    HWY_EXPORT (energyOf);
    HWY_EXPORT (gainRamp);
    HWY_EXPORT (peaksBetween);
    HWY_EXPORT (midSide);
    HWY_EXPORT (leftRight);

    Energy energy (const float* x, int numSamples) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (energyOf) (x, numSamples);
    }

    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept
    {
        HWY_DYNAMIC_DISPATCH (gainRamp) (x, numSamples, start, change);
    }

    void interpolatedPeaks (const float* x, int count, const float* kernel, float* peaks, int phases) noexcept
    {
        HWY_DYNAMIC_DISPATCH (peaksBetween) (x, count, kernel, peaks, phases);
    }

    void toMidSide (float* left, float* right, int numSamples) noexcept
    {
        HWY_DYNAMIC_DISPATCH (midSide) (left, right, numSamples);
    }

    void fromMidSide (float* mid, float* side, int numSamples) noexcept
    {
        HWY_DYNAMIC_DISPATCH (leftRight) (mid, side, numSamples);
    }
}
#endif
