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

    // The largest of non-NaN values does not depend on the order they are
    // compared in: every version gives the same.
    float peakOf (const float* x, int numSamples)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        auto a = hn::Zero (d), b = hn::Zero (d);
        int i = 0;
        for (; i + 2 * width <= numSamples; i += 2 * width)
        {
            const auto u = hn::Abs (hn::LoadU (d, x + i));
            const auto v = hn::Abs (hn::LoadU (d, x + i + width));
            a = hn::IfThenElse (hn::Gt (u, a), u, a);
            b = hn::IfThenElse (hn::Gt (v, b), v, b);
        }
        a = hn::Max (a, b); // neither holds a NaN
        float p = hn::GetLane (hn::MaxOfLanes (d, a));
        for (; i < numSamples; ++i)
            p = larger (p, std::abs (x[i]));
        return p;
    }

    void magnitudesInto (float* peaks, const float* x, int numSamples)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        int i = 0;
        for (; i + width <= numSamples; i += width)
        {
            const auto m = hn::Abs (hn::LoadU (d, x + i));
            const auto p = hn::LoadU (d, peaks + i);
            hn::StoreU (hn::IfThenElse (hn::Gt (m, p), m, p), d, peaks + i);
        }
        for (; i < numSamples; ++i)
            peaks[i] = larger (peaks[i], std::abs (x[i]));
    }

    float neighboursInto (float* envelope, const float* around, int numSamples)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        auto highest = hn::Zero (d);
        int i = 0;
        for (; i + width <= numSamples; i += width)
        {
            auto e = hn::LoadU (d, envelope + i);
            const auto here = hn::LoadU (d, around + i);
            const auto next = hn::LoadU (d, around + i + 1);
            e = hn::IfThenElse (hn::Gt (here, e), here, e);
            e = hn::IfThenElse (hn::Gt (next, e), next, e);
            hn::StoreU (e, d, envelope + i);
            highest = hn::IfThenElse (hn::Gt (e, highest), e, highest);
        }
        float p = hn::GetLane (hn::MaxOfLanes (d, highest));
        for (; i < numSamples; ++i)
        {
            envelope[i] = larger (larger (envelope[i], around[i]), around[i + 1]);
            p = larger (p, envelope[i]);
        }
        return p;
    }

    void quietRuns (const float* mids, const float* samples, int count, int run, float margin, float threshold,
                    float* peaks, unsigned char* flags)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        const auto scale = hn::Set (d, margin);
        const auto limit = hn::Set (d, threshold);
        for (int first = 0, r = 0; first < count; first += run, ++r)
        {
            const auto last = first + run < count ? first + run : count;
            bool quiet = true;
            int j = first;
            for (; j + width <= last; j += width)
            {
                const auto mid = hn::LoadU (d, mids + j);
                const auto sample = hn::Abs (hn::LoadU (d, samples + j));
                const auto bound = hn::Mul (hn::IfThenElse (hn::Gt (sample, mid), sample, mid), scale);
                quiet = quiet && hn::AllTrue (d, hn::Le (bound, limit));
            }
            for (; j < last; ++j)
                quiet = quiet && larger (mids[j], std::abs (samples[j])) * margin <= threshold;
            flags[r] = quiet ? 0 : 1;
            if (! quiet)
                continue;
            j = first;
            for (; j + width <= last; j += width)
            {
                const auto raised = hn::Mul (hn::LoadU (d, mids + j), scale);
                const auto p = hn::LoadU (d, peaks + j);
                hn::StoreU (hn::IfThenElse (hn::Gt (raised, p), raised, p), d, peaks + j);
            }
            for (; j < last; ++j)
                peaks[j] = larger (peaks[j], mids[j] * margin);
        }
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
    HWY_EXPORT (peakOf);
    HWY_EXPORT (magnitudesInto);
    HWY_EXPORT (neighboursInto);
    HWY_EXPORT (quietRuns);
    HWY_EXPORT (gainRamp);
    HWY_EXPORT (peaksBetween);
    HWY_EXPORT (midSide);
    HWY_EXPORT (leftRight);

    Energy energy (const float* x, int numSamples) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (energyOf) (x, numSamples);
    }

    float peak (const float* x, int numSamples) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (peakOf) (x, numSamples);
    }

    void raiseToMagnitudes (float* peaks, const float* x, int numSamples) noexcept
    {
        HWY_DYNAMIC_DISPATCH (magnitudesInto) (peaks, x, numSamples);
    }

    float raiseToNeighbours (float* envelope, const float* around, int numSamples) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (neighboursInto) (envelope, around, numSamples);
    }

    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept
    {
        HWY_DYNAMIC_DISPATCH (gainRamp) (x, numSamples, start, change);
    }

    void interpolatedPeaks (const float* x, int count, const float* kernel, float* peaks, int phases) noexcept
    {
        HWY_DYNAMIC_DISPATCH (peaksBetween) (x, count, kernel, peaks, phases);
    }

    void boundQuietRuns (const float* mids, const float* samples, int count, int run, float margin, float threshold,
                         float* peaks, unsigned char* flags) noexcept
    {
        HWY_DYNAMIC_DISPATCH (quietRuns) (mids, samples, count, run, margin, threshold, peaks, flags);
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
