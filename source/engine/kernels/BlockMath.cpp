// Compiled once per instruction set by Highway's foreach_target; each call
// runs the best version this CPU has. Every version does the same operations
// on the same values in the same order as the one-lane (scalar) version, so
// all give the same results to the bit.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this very path again for each further instruction set, so the name has
// to resolve from the include root and must change along with the file's own name or folder. The
// undef before it lets each pass define it afresh.
#define HWY_TARGET_INCLUDE "engine/kernels/BlockMath.cpp"
#include "engine/kernels/KernelTargets.h"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

#include "engine/kernels/BlockMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

// Code from here to HWY_AFTER_NAMESPACE is compiled with the current target's instructions
// switched on. HWY_NAMESPACE expands to a different name for each target, so the copies of one
// kernel do not clash when they are linked together.
HWY_BEFORE_NAMESPACE();
namespace blockmath
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    // The number of partial sums in energyOf, the same whatever the vector width. Adding doubles
    // rounds differently in a different grouping, so another value here would change the last bits
    // of the energy.
    constexpr int ways = 8;

    // (m > p ? m : p): a NaN in m leaves p as it was.
    inline float larger (float p, float m) noexcept { return m > p ? m : p; }

    // a * b + c, the product rounded and then the sum, on every instruction
    // set alike (this file is compiled unfused): a fused multiply-add would be
    // one instruction where the CPU has it, but costs tens of times more where
    // it must be reproduced in software, and all must give the same bits.
    inline float multiplyAdd (float a, float b, float c) noexcept { return a * b + c; }

    // The unused tag keeps this overload apart from the scalar one. It is spelt as Mul and Add
    // because Highway's MulAdd fuses the two on targets that can, and would then round once
    // instead of twice.
    template <class D, class V>
    V multiplyAdd (D, V a, V b, V c)
    {
        return hn::Add (hn::Mul (a, b), c);
    }

    // Adds the squares in eight interleaved partial sums, joins those in the order 0 to 7, then
    // adds the leftover samples one by one. For 19 samples each partial sum takes two (sum 3 takes
    // x[3] and x[11]), and x[16] to x[18] go straight onto the total. An empty block adds nothing.
    Energy energyOf (const float* x, int numSamples)
    {
        // Partial sum j takes samples i + j; a vector of them holds several
        // consecutive j.
        const hn::CappedTag<double, ways> dd;
        // Floats with the same number of lanes as the doubles, so that PromoteTo widens lane for
        // lane and peaks[v] covers the same samples as sums[v].
        const hn::Rebind<float, decltype (dd)> df;
        constexpr int width = (int) hn::MaxLanes (dd);
        // Narrower vectors are made up for by more of them: four doubles to a vector gives two
        // vectors, two doubles gives four. Either way a pass of the loop takes eight samples.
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
                // With four lanes, lane 1 of vector 1 loads x[i + 5] and so feeds partial sum 5,
                // just as it would at any other width.
                const auto samples = hn::LoadU (df, x + i + v * width);
                const auto wide = hn::PromoteTo (dd, samples);
                // The square of a float fits a double exactly (24 significant bits become at most
                // 48, of 53), so only the additions round, and their order is what has to stay
                // fixed.
                sums[v] = hn::Add (sums[v], hn::Mul (wide, wide));
                const auto magnitude = hn::Abs (samples);
                // The comparison is false for a NaN, which leaves the peak as it was. The sum of
                // squares has no such filter: one NaN sample makes it NaN.
                peaks[v] = hn::IfThenElse (hn::Gt (magnitude, peaks[v]), magnitude, peaks[v]);
            }

        // Store needs an address aligned to the whole vector; 64 bytes is enough for the widest
        // one used here.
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
        // The loop above stops at a multiple of eight on every target, so the same samples are
        // left over for this one, and the additions keep the same order everywhere.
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
        // Two running maxima, so that each waits on half as many steps. They start at zero and
        // take a value only when it compares greater, which keeps NaNs out and makes the result 0
        // for an empty block.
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
        // Up to 2 * width - 1 samples are left here: with eight lanes, a block of 20 leaves four.
        for (; i < numSamples; ++i)
            p = larger (p, std::abs (x[i]));
        return p;
    }

    // Raises each peaks[i] to the magnitude of x[i] and never lowers it, so calls for several
    // channels can gather into one array. The caller sets the starting values. A NaN in x leaves
    // its peak unchanged.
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

    // Raises envelope[i] to the larger of around[i] and around[i + 1], and returns the largest
    // envelope value, or 0 if none is above that. It reads numSamples + 1 values of around. They
    // are compared with their sign, so they should already be magnitudes. An envelope of 0.2
    // beside 0.3 and 0.5 becomes 0.5.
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

    // Sets one flag per run of levels: 1 when a level in the run, or the one just before or after
    // it, exceeds the threshold once multiplied by margin. So levels[-1] and levels[count] must be
    // readable, and run must be above zero or the loop would not advance. With count 10 and run 4
    // there are three flags, and the last, short run checks levels[7] to levels[10].
    void loudRuns (const float* levels, int count, int run, float margin, float threshold, unsigned char* flags)
    {
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        const auto scale = hn::Set (d, margin);
        const auto limit = hn::Set (d, threshold);
        // Asks whether all lanes are quiet, not whether one is loud: a NaN fails the comparison,
        // so its run is flagged as loud. The scalar check below uses the same <= for the same
        // outcome.
        const auto quietFrom = [&] (int j) { return hn::AllTrue (d, hn::Le (hn::Mul (hn::LoadU (d, levels + j), scale), limit)); };
        for (int first = 0, r = 0; first < count; first += run, ++r)
        {
            // Over levels[first - 1] to levels[last], in whole vectors where
            // they fit (the last one overlapping the one before: each value
            // is only checked), one by one where they do not.
            const auto last = first + run < count ? first + run : count;
            const auto from = first - 1, to = last + 1;
            // No early way out: whether a run is loud is hard to foresee.
            bool quiet = true;
            // At least one whole vector must fit, or the overlapping one at to - width would start
            // before from. With eight lanes and a first run of 16, from is -1 and to is 17:
            // vectors start at -1 and 7, and the last at 9 covers up to levels[16].
            if (to - from >= width)
            {
                int j = from;
                for (; j + width <= to; j += width)
                    quiet &= quietFrom (j);
                if (j < to)
                    quiet &= quietFrom (to - width);
            }
            else
                for (int j = from; j < to; ++j)
                    quiet &= levels[j] * margin <= threshold;
            flags[r] = quiet ? 0 : 1;
        }
    }

    // Sample i is multiplied by start + change * i / numSamples, so the ramp stops one step short
    // of its end value. Start 1 and change -0.5 over four samples give the gains 1, 0.875, 0.75
    // and 0.625.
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
            // Multiplied, divided and then added, in the order of the scalar expression below.
            // Working out change / length once beforehand would be quicker but would round
            // differently.
            const auto gain = hn::Add (startGain, hn::Div (hn::Mul (changeGain, index), length));
            hn::StoreU (hn::Mul (hn::LoadU (d, x + i), gain), d, x + i);
            index = hn::Add (index, step);
        }
        const auto scalarLength = (float) numSamples;
        for (; i < numSamples; ++i)
            x[i] *= start + change * (float) i / scalarLength;
    }

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // On AVX-512 the loads, one a cycle, hold the midpoints back: there the
    // samples `o` on from a vector's first come from a lane shift of two
    // whole vectors for most offsets, beside the loads of the others.
    using Wide = hn::Vec512<float>;

    // blocks[i] holds the 16 samples from 16 i on; o from 0 to 31.
    template <int o>
    HWY_INLINE Wide samplesFrom (const Wide* blocks)
    {
        // Offset 21 gives block 1 and a shift of 5: the last 11 samples of blocks[1] followed by
        // the first 5 of blocks[2], which are samples 21 to 36. A shift of 0 is a whole block and
        // must not touch blocks[i + 1].
        constexpr int i = o / 16, r = o % 16;
        if constexpr (r == 0)
            return blocks[i];
        else
            return Wide { _mm512_castsi512_ps (_mm512_alignr_epi32 (_mm512_castps_si512 (blocks[i + 1].raw),
                                                                   _mm512_castps_si512 (blocks[i].raw), r)) };
    }

    // Running sums for two neighbouring vectors of midpoints, A and B, each split into even and
    // odd pairs as in midpointAt. A midpoint is its even sum plus its odd sum.
    struct TwoSums
    {
        Wide evenA, oddA, evenB, oddB;
    };

    // Pair k of the midpoints at the vector's first sample (A) and 16 on (B).
    template <int k>
    HWY_INLINE void addPair (TwoSums& s, const Wide* blocks, const float* x, const Wide* c)
    {
        const hn::Full512<float> d;
        // The left sample of A's pair lies k before x, outside the blocks from k = 1 on, so it is
        // loaded. The other three come from the blocks: for k = 12 they start at offsets 13, 4 and
        // 29.
        const auto a = hn::Add (hn::LoadU (d, x - k), samplesFrom<1 + k> (blocks));
        const auto b = hn::Add (samplesFrom<16 - k> (blocks), samplesFrom<17 + k> (blocks));
        // Pairs 0 and 1 set the sums and later pairs add to them, so the pairs have to be taken in
        // rising order.
        if constexpr (k == 0)
        {
            s.evenA = hn::Mul (c[0], a);
            s.evenB = hn::Mul (c[0], b);
        }
        else if constexpr (k == 1)
        {
            s.oddA = hn::Mul (c[1], a);
            s.oddB = hn::Mul (c[1], b);
        }
        else if constexpr (k % 2 == 0)
        {
            s.evenA = hn::Add (hn::Mul (c[k], a), s.evenA);
            s.evenB = hn::Add (hn::Mul (c[k], b), s.evenB);
        }
        else
        {
            s.oddA = hn::Add (hn::Mul (c[k], a), s.oddA);
            s.oddB = hn::Add (hn::Mul (c[k], b), s.oddB);
        }
    }

    template <int... k>
    HWY_INLINE TwoSums twoMidpoints (std::integer_sequence<int, k...>, const float* x, const Wide* c)
    {
        const hn::Full512<float> d;
        const Wide blocks[3] { hn::LoadU (d, x), hn::LoadU (d, x + 16), hn::LoadU (d, x + 32) };
        // Left without values: the comma fold below runs from left to right, so pairs 0 and 1 fill
        // all four sums before another pair reads them.
        TwoSums s;
        (addPair<k> (s, blocks, x, c), ...);
        return s;
    }
#endif

    // Computes the point halfway between x[j] and x[j + 1] from midpointPairs samples on each
    // side, weighted symmetrically by pairs. It reads x from 1 - midpointPairs to count - 1 +
    // midpointPairs, so the caller must have samples on both sides of the range. Each midpoint
    // goes to mids[j], its magnitude raises peaks[j], and levels[j] gets the largest magnitude
    // among the midpoint and its two neighbouring samples. The return value is the largest |x[j]|
    // for j below count.
    float midpointsOf (const float* x, int count, const float* pairs, float* mids, float* levels, float* peaks)
    {
        constexpr int n = midpointPairs;
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        hn::Vec<decltype (d)> c[n];
        for (int k = 0; k < n; ++k)
            c[k] = hn::Set (d, pairs[k]);
        using V = hn::Vec<decltype (d)>;
        // Even and odd pairs in two sums, so that each waits on half as many
        // steps.
        const auto pairAt = [&] (int at, int k) { return hn::Add (hn::LoadU (d, x + at - k), hn::LoadU (d, x + at + 1 + k)); };
        // The order of these additions decides the last bits. The scalar loop below and addPair
        // follow the same order, so a change here has to be made in all three.
        const auto midpointAt = [&] (int at) {
            auto even = hn::Mul (c[0], pairAt (at, 0));
            auto odd = hn::Mul (c[1], pairAt (at, 1));
            for (int k = 2; k < n; k += 2)
                even = multiplyAdd (d, c[k], pairAt (at, k), even);
            for (int k = 3; k < n; k += 2)
                odd = multiplyAdd (d, c[k], pairAt (at, k), odd);
            return hn::Add (even, odd);
        };
        auto samples = hn::Zero (d);
        const auto store = [&] (int at, V sum) {
            const auto here = hn::LoadU (d, x + at), next = hn::LoadU (d, x + at + 1);
            hn::StoreU (sum, d, mids + at);
            const auto m = hn::Abs (sum), a = hn::Abs (here), b = hn::Abs (next);
            // Only the sample at the midpoint's own index counts towards the returned peak. The
            // one after it goes into the level alone, so x[count] does not affect the return
            // value.
            samples = hn::IfThenElse (hn::Gt (a, samples), a, samples);
            const auto ab = hn::IfThenElse (hn::Gt (b, a), b, a);
            const auto level = hn::IfThenElse (hn::Gt (ab, m), ab, m); // m where m is a NaN
            hn::StoreU (level, d, levels + at);
            const auto p = hn::LoadU (d, peaks + at);
            hn::StoreU (hn::IfThenElse (hn::Gt (m, p), m, p), d, peaks + at);
        };
        int j = 0;
        // Two vectors at a time share most of their loads.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        // The shifts read whole vectors up to 47 samples on, 34 past the
        // midpoint 16 on's last tap.
        static_assert (n == 13, "the lane shifts reach 29 samples on");
        // The last midpoint of a pass, j + 31, has its last tap at j + 44, but the three blocks
        // read on to j + 47. The extra 3 keeps that read within x[count + 12], the furthest sample
        // the last midpoint needs in any case.
        for (; j + 2 * width + 3 <= count; j += 2 * width)
        {
            const auto sums = twoMidpoints (std::make_integer_sequence<int, n>(), x + j, c);
            store (j, hn::Add (sums.evenA, sums.oddA));
            store (j + width, hn::Add (sums.evenB, sums.oddB));
        }
#else
        for (; j + 2 * width <= count; j += 2 * width)
        {
            const auto first = midpointAt (j), second = midpointAt (j + width);
            store (j, first);
            store (j + width, second);
        }
#endif
        // Takes the whole vectors the paired loop leaves. On the AVX-512 path that can be two:
        // with 34 midpoints left, two vectors go here and two single midpoints to the loop below.
        for (; j + width <= count; j += width)
            store (j, midpointAt (j));
        auto largest = hn::GetLane (hn::MaxOfLanes (d, samples)); // no NaN in it
        for (; j < count; ++j)
        {
            auto even = pairs[0] * (x[j] + x[j + 1]);
            auto odd = pairs[1] * (x[j - 1] + x[j + 2]);
            for (int k = 2; k < n; k += 2)
                even = multiplyAdd (pairs[k], x[j - k] + x[j + 1 + k], even);
            for (int k = 3; k < n; k += 2)
                odd = multiplyAdd (pairs[k], x[j - k] + x[j + 1 + k], odd);
            const auto sum = even + odd;
            mids[j] = sum;
            const auto m = std::abs (sum), a = std::abs (x[j]), b = std::abs (x[j + 1]);
            largest = larger (largest, a);
            const auto ab = b > a ? b : a;
            // Written so that a NaN midpoint is kept as the level, as in the vector code. loudRuns
            // then flags its run as loud instead of passing over it.
            levels[j] = ab > m ? ab : m;
            peaks[j] = larger (peaks[j], m);
        }
        return largest;
    }

    // The points a quarter (q1) and three quarters (q3) between x[j] and
    // x[j + 1]: samples and midpoints alternate on the half-sample grid, so
    // each pair around a point is one of each.
    void quartersOf (const float* x, const float* mids, int count, const float* pairs, float* peaks)
    {
        // Three pairs reach from x[-1] to x[count + 1] and from mids[-1] to mids[count], so a
        // midpoint on each side of the range must be in place before this runs.
        constexpr int n = quarterPairs;
        static_assert (n == 3, "the pairs below are written out for three");
        const hn::ScalableTag<float> d;
        using V = hn::Vec<decltype (d)>;
        const auto width = (int) hn::Lanes (d);
        const V c0 = hn::Set (d, pairs[0]), c1 = hn::Set (d, pairs[1]), c2 = hn::Set (d, pairs[2]);
        const auto fold = [] (V m, V v) {
            const auto a = hn::Abs (v);
            return hn::IfThenElse (hn::Gt (a, m), a, m);
        };
        int j = 0;
        for (; j + width <= count; j += width)
        {
            const auto xm1 = hn::LoadU (d, x + j - 1), x0 = hn::LoadU (d, x + j), x1 = hn::LoadU (d, x + j + 1),
                       x2 = hn::LoadU (d, x + j + 2);
            const auto mm1 = hn::LoadU (d, mids + j - 1), m0 = hn::LoadU (d, mids + j), m1 = hn::LoadU (d, mids + j + 1);
            // With x[j] at 0 and x[j + 1] at 1, this point is at 0.25. Its pairs lie 0.25, 0.75
            // and 1.25 away on each side: 0 and 0.5, then -0.5 and 1, then -1 and 1.5.
            auto q1 = hn::Mul (c0, hn::Add (x0, m0));
            q1 = multiplyAdd (d, c1, hn::Add (mm1, x1), q1);
            q1 = multiplyAdd (d, c2, hn::Add (xm1, m1), q1);
            // The mirror image at 0.75, with the same three weights: 0.5 and 1, then 0 and 1.5,
            // then -0.5 and 2.
            auto q3 = hn::Mul (c0, hn::Add (m0, x1));
            q3 = multiplyAdd (d, c1, hn::Add (x0, m1), q3);
            q3 = multiplyAdd (d, c2, hn::Add (mm1, x2), q3);
            // The peak also takes in the midpoint itself, but not the sample x[j].
            auto m = fold (hn::LoadU (d, peaks + j), m0);
            m = fold (m, q1);
            m = fold (m, q3);
            hn::StoreU (m, d, peaks + j);
        }
        for (; j < count; ++j)
        {
            auto q1 = pairs[0] * (x[j] + mids[j]);
            q1 = multiplyAdd (pairs[1], mids[j - 1] + x[j + 1], q1);
            q1 = multiplyAdd (pairs[2], x[j - 1] + mids[j + 1], q1);
            auto q3 = pairs[0] * (mids[j] + x[j + 1]);
            q3 = multiplyAdd (pairs[1], x[j] + mids[j + 1], q3);
            q3 = multiplyAdd (pairs[2], mids[j - 1] + x[j + 2], q3);
            peaks[j] = larger (larger (larger (peaks[j], std::abs (mids[j])), std::abs (q1)), std::abs (q3));
        }
    }

    // Finds the largest magnitude and the largest difference between neighbouring samples in one
    // pass. The step into x[0] from whatever came before the block is not included. A single
    // sample gives its own magnitude and a step of 0. The early return is needed because x[0] is
    // read below without a further check.
    PeakAndStep peakAndStepOf (const float* x, int numSamples)
    {
        PeakAndStep r;
        if (numSamples <= 0)
            return r;
        const hn::ScalableTag<float> d;
        const auto width = (int) hn::Lanes (d);
        auto peaks = hn::Zero (d), steps = hn::Zero (d);
        // Starts at 1, since each step looks back at x[i - 1]; x[0] joins the peak after the
        // vector loop.
        int i = 1;
        for (; i + width <= numSamples; i += width)
        {
            const auto here = hn::LoadU (d, x + i);
            const auto a = hn::Abs (here);
            const auto s = hn::Abs (hn::Sub (here, hn::LoadU (d, x + i - 1)));
            peaks = hn::IfThenElse (hn::Gt (a, peaks), a, peaks);
            steps = hn::IfThenElse (hn::Gt (s, steps), s, steps);
        }
        r.peak = larger (hn::GetLane (hn::MaxOfLanes (d, peaks)), std::abs (x[0]));
        r.step = hn::GetLane (hn::MaxOfLanes (d, steps));
        for (; i < numSamples; ++i)
        {
            r.peak = larger (r.peak, std::abs (x[i]));
            r.step = larger (r.step, std::abs (x[i] - x[i - 1]));
        }
        return r;
    }

    // Works in place: left becomes (l + r) / 2 and right becomes (l - r) / 2. For 0.5 and 0.25
    // that is 0.375 and 0.125. The halving is all done here, so leftRight needs no scale.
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
            // Both values are read before either is written, because left[i] is overwritten first.
            const auto l = left[i], r = right[i];
            left[i] = (l + r) * 0.5f;
            right[i] = (l - r) * 0.5f;
        }
    }

    // Undoes midSide in place, apart from rounding: 0.375 and 0.125 give back 0.5 and 0.25.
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
    // Each export builds a table with one pointer per compiled target, which HWY_DYNAMIC_DISPATCH
    // looks up by name. A new kernel needs its line here, inside HWY_ONCE, so that the table is
    // defined in one pass only.
    HWY_EXPORT (energyOf);
    HWY_EXPORT (peakOf);
    HWY_EXPORT (magnitudesInto);
    HWY_EXPORT (neighboursInto);
    HWY_EXPORT (loudRuns);
    HWY_EXPORT (gainRamp);
    HWY_EXPORT (midpointsOf);
    HWY_EXPORT (quartersOf);
    HWY_EXPORT (peakAndStepOf);
    HWY_EXPORT (midSide);
    HWY_EXPORT (leftRight);

    // Picks the version for this CPU through the table; the wrappers below do the same with their
    // own kernels. The choice is made per call, not per sample, so very short blocks pay
    // relatively more for it.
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

    // A following block that begins with the gain start + change carries on without repeating a
    // gain or skipping one.
    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept
    {
        HWY_DYNAMIC_DISPATCH (gainRamp) (x, numSamples, start, change);
    }

    float midpoints (const float* x, int count, const float* pairs, float* mids, float* levels, float* peaks) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (midpointsOf) (x, count, pairs, mids, levels, peaks);
    }

    // Calling midpoints with x - 1, mids - 1 and count + 2 (its other arrays moved back likewise)
    // fills exactly the midpoints this reads.
    void quarterPeaks (const float* x, const float* mids, int count, const float* pairs, float* peaks) noexcept
    {
        HWY_DYNAMIC_DISPATCH (quartersOf) (x, mids, count, pairs, peaks);
    }

    PeakAndStep peakAndStep (const float* x, int numSamples) noexcept
    {
        return HWY_DYNAMIC_DISPATCH (peakAndStepOf) (x, numSamples);
    }

    void flagLoudRuns (const float* levels, int count, int run, float margin, float threshold,
                       unsigned char* flags) noexcept
    {
        HWY_DYNAMIC_DISPATCH (loudRuns) (levels, count, run, margin, threshold, flags);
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
