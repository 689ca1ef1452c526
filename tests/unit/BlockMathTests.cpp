/*
 * Checks the blockmath kernels against scalar reference loops by comparing raw bytes, once per
 * instruction set that forEachInstructionSet runs the test body under. For each length, signal
 * makes repeatable input, plainEnergy and plainRamp compute expected values, and
 * checkInterpolation covers the midpoint and quarter-point kernels. Float addition is not
 * associative, so the order of operations in the reference loops is part of what is tested:
 * regrouping a sum here can break equality though the mathematics is unchanged. Some kernels work
 * on the output of an earlier one, so their checks must stay in sequence.
 */
#include "engine/kernels/BlockMath.h"
#include "InstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The block loops (energy, peak, true-peak envelope, gain ramp, mid/side and back) run the best
// instruction set the CPU has, and each must give what the plain loops below
// give, to the bit: the level match, and so the sound, must not depend on the
// machine.
namespace
{
    // Keeps eight running sums, one per position in a block of eight, then folds them in index
    // order and adds the leftover samples last. With 9 samples, indices 0 to 7 each go to their
    // own sum and index 8 joins after the fold.
    blockmath::Energy plainEnergy (const std::vector<float>& x)
    {
        double partial[8] {};
        float peaks[8] {};
        auto larger = [] (float p, float m) { return m > p ? m : p; };
        size_t i = 0;
        for (; i + 8 <= x.size(); i += 8)
            for (size_t j = 0; j < 8; ++j)
            {
                partial[j] += (double) x[i + j] * (double) x[i + j];
                peaks[j] = larger (peaks[j], std::abs (x[i + j]));
            }
        blockmath::Energy e;
        for (size_t j = 0; j < 8; ++j)
        {
            e.sumOfSquares += partial[j];
            e.peak = larger (e.peak, peaks[j]);
        }
        for (; i < x.size(); ++i)
        {
            e.sumOfSquares += (double) x[i] * (double) x[i];
            e.peak = larger (e.peak, std::abs (x[i]));
        }
        return e;
    }

    // The factor at sample i is start + change * i / length, so the ramp stops one step short of
    // its end value. With start 0.7, change 0.45 and length 8, sample 4 gets 0.925 and sample 7
    // gets 1.09375. An empty vector never reaches the division.
    std::vector<float> plainRamp (std::vector<float> x, float start, float change)
    {
        const auto length = (float) x.size();
        for (size_t i = 0; i < x.size(); ++i)
            x[i] *= start + change * (float) i / length;
        return x;
    }

    // Noise spanning many magnitudes, with a NaN and an infinity where asked.
    std::vector<float> signal (int length, bool withNonFinite)
    {
        std::vector<float> x ((size_t) length);
        unsigned seed = 12345u;
        for (auto& v : x)
        {
            // Unsigned overflow wraps, so the fixed seed yields the same sequence on every run.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly and give a value from -0.5 up to just below 0.5;
            // seed % 7 then scales it by a power of ten from 0.001 to 1000.
            v = ((float) (seed >> 8) / 16777216.0f - 0.5f) * std::pow (10.0f, (float) (seed % 7) - 3.0f);
        }
        // Lengths 0 and 1 stay finite even when asked otherwise. From 6 upwards the two positions
        // are distinct, such as 3 and 5 for length 7.
        if (withNonFinite && length > 5)
        {
            x[3] = std::numeric_limits<float>::quiet_NaN();
            x[(size_t) length - 2] = std::numeric_limits<float>::infinity();
        }
        return x;
    }

    // Unlike ==, a byte comparison lets a NaN match an identical NaN and tells 0.0 from -0.0.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    // Argument order matters with NaN, because the comparison is then false and p is kept: larger
    // (1, NaN) is 1, but larger (NaN, 1) stays NaN.
    float larger (float p, float m) { return m > p ? m : p; }

    // The interpolation's steps as plain loops (each product rounded, then
    // each sum), against the kernels: midpoints, runs
    // flagged against thresholds some pass and some do not, and the
    // quarter points of the loud runs.
    void checkInterpolation (const std::vector<float>& samples)
    {
        constexpr int reach = blockmath::midpointPairs;
        const float pairs[reach] { 0.63f, -0.21f, 0.12f, -0.081f, 0.058f, -0.043f, 0.032f,
                                   -0.025f, 0.018f, -0.014f, 0.0094f, -0.0063f, 0.0042f };
        const float quarters[blockmath::quarterPairs] { 0.6f, -0.121f, 0.0215f };
        const auto length = (int) samples.size();
        // A midpoint at j reads from x[j + 1 - reach] to x[j + reach], so positions without that
        // margin are left out. Fewer than three midpoints leave no inner interval for the quarter
        // points, so a short input such as length 9 returns with nothing checked here.
        const auto count = std::max (0, length - 2 * reach);
        if (count < 3)
            return;
        const auto* x = samples.data() + reach - 1; // x[1 - reach] is the first sample

        std::vector<float> mids ((size_t) count), levels ((size_t) count), peaks ((size_t) count);
        auto wantMids = mids, wantLevels = levels, wantPeaks = peaks;
        // Peaks start from nonzero values because the kernel raises what is already there;
        // starting at zero would not show an overwrite.
        for (int j = 0; j < count; ++j)
            peaks[(size_t) j] = wantPeaks[(size_t) j] = std::abs (x[j]) * 0.75f;
        float wantLargest = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            // Even and odd pairs accumulate separately and meet only in the final sum. Merging the
            // two loops would change the rounding.
            auto even = pairs[0] * (x[j] + x[j + 1]);
            auto odd = pairs[1] * (x[j - 1] + x[j + 2]);
            for (int k = 2; k < reach; k += 2)
                even = pairs[k] * (x[j - k] + x[j + 1 + k]) + even;
            for (int k = 3; k < reach; k += 2)
                odd = pairs[k] * (x[j - k] + x[j + 1 + k]) + odd;
            const auto m = even + odd;
            wantMids[(size_t) j] = m;
            const auto a = std::abs (x[j]), b = std::abs (x[j + 1]), am = std::abs (m);
            const auto ab = b > a ? b : a;
            // A NaN on either side makes this comparison false and selects am. A NaN at x[j] also
            // makes the midpoint NaN, so the level stays NaN and its run later counts as loud.
            wantLevels[(size_t) j] = ab > am ? ab : am;
            wantPeaks[(size_t) j] = larger (wantPeaks[(size_t) j], am);
            // Covers x[0] to x[count - 1] only; the sample right of the last midpoint is not
            // included.
            wantLargest = larger (wantLargest, a);
        }
        const auto largest = blockmath::midpoints (x, count, pairs, mids.data(), levels.data(), peaks.data());
        EXPECT_TRUE (sameBits (largest, wantLargest)) << largest;
        for (int j = 0; j < count; ++j)
        {
            ASSERT_TRUE (sameBits (mids[(size_t) j], wantMids[(size_t) j])) << "midpoint " << j;
            ASSERT_TRUE (sameBits (levels[(size_t) j], wantLevels[(size_t) j])) << "level " << j;
            ASSERT_TRUE (sameBits (peaks[(size_t) j], wantPeaks[(size_t) j])) << "peak " << j;
        }

        // The runs and quarter points over intervals 1 to count - 2 (each
        // reads one midpoint and up to two samples beyond it).
        const auto inner = count - 2;
        // Starting both pointers one interval in keeps index j - 1 readable when j is 0.
        const auto* m = mids.data() + 1;
        const auto* xi = x + 1;
        // At 0 only runs of zero levels are quiet, while 1.0e9 exceeds any finite level this
        // signal can produce, leaving only non-finite runs loud.
        for (const float threshold : { 0.0f, 0.004f, 0.03f, 1.0e9f })
        {
            constexpr int run = 16;
            const auto* level = levels.data() + 1;
            // The fill value 7 is neither flag. When inner is a multiple of 16 there is one entry
            // more than there are runs, and it must still be 7 afterwards, which exposes a write
            // past the end.
            std::vector<unsigned char> flags ((size_t) (inner / run + 1), 7), wantFlags = flags;
            for (int first = 0, r = 0; first < inner; first += run, ++r)
            {
                const auto last = std::min (first + run, inner);
                bool quiet = true;
                // The window takes in one level on each side of the run, so the first full run
                // looks at level[-1] to level[16]. A loud neighbour therefore flags this run too.
                for (int j = first - 1; j <= last; ++j)
                    quiet = quiet && level[j] * 1.5f <= threshold;
                wantFlags[(size_t) r] = quiet ? 0 : 1;
            }
            blockmath::flagLoudRuns (level, inner, run, 1.5f, threshold, flags.data());
            EXPECT_EQ (flags, wantFlags) << "threshold " << threshold;
        }
        auto quarterPeaks = peaks, wantQuarters = peaks;
        for (int j = 0; j < inner; ++j)
        {
            // Samples and midpoints alternate on a grid of half steps: q1 lies between xi[j] and
            // m[j], q3 between m[j] and xi[j + 1]. Each pair of terms moves one grid point further
            // out on both sides.
            auto q1 = quarters[0] * (xi[j] + m[j]);
            q1 = quarters[1] * (m[j - 1] + xi[j + 1]) + q1;
            q1 = quarters[2] * (xi[j - 1] + m[j + 1]) + q1;
            auto q3 = quarters[0] * (m[j] + xi[j + 1]);
            q3 = quarters[1] * (xi[j] + m[j + 1]) + q3;
            q3 = quarters[2] * (m[j - 1] + xi[j + 2]) + q3;
            // Interval j of the inner range is entry j + 1 of the full arrays. The first and last
            // entries must come through unchanged, which the loop over count verifies.
            auto& want = wantQuarters[(size_t) j + 1];
            want = larger (larger (larger (want, std::abs (m[j])), std::abs (q1)), std::abs (q3));
        }
        blockmath::quarterPeaks (xi, m, inner, quarters, quarterPeaks.data() + 1);
        for (int j = 0; j < count; ++j)
            ASSERT_TRUE (sameBits (quarterPeaks[(size_t) j], wantQuarters[(size_t) j])) << "quarter " << j;
    }
}

TEST (BlockMath, EveryInstructionSetGivesThePlainLoopsResultsToTheBit)
{
    forEachInstructionSet ([] {
        // Lengths 7, 8 and 9 straddle one block of eight; 4099 leaves a tail of three after many
        // blocks.
        for (const int length : { 0, 1, 7, 8, 9, 31, 512, 1000, 4099 })
            for (const bool nonFinite : { false, true })
            {
                SCOPED_TRACE ("length " + std::to_string (length) + (nonFinite ? " with NaN and infinity" : ""));
                const auto x = signal (length, nonFinite);
                const auto expected = plainEnergy (x);
                const auto e = blockmath::energy (x.data(), length);
                EXPECT_TRUE (sameBits (e.sumOfSquares, expected.sumOfSquares)) << e.sumOfSquares;
                EXPECT_TRUE (sameBits (e.peak, expected.peak)) << e.peak;

                EXPECT_TRUE (sameBits (blockmath::peak (x.data(), length), expected.peak));
                // Stays 0 for lengths 0 and 1, which have no neighbouring samples to compare.
                float step = 0.0f;
                for (int i = 1; i < length; ++i)
                    step = larger (step, std::abs (x[(size_t) i] - x[(size_t) i - 1]));
                const auto ps = blockmath::peakAndStep (x.data(), length);
                EXPECT_TRUE (sameBits (ps.peak, expected.peak)) << ps.peak;
                EXPECT_TRUE (sameBits (ps.step, step)) << ps.step;

                // The true-peak envelope's steps: magnitudes, then each
                // value raised to its neighbours in a second row.
                std::vector<float> envelope ((size_t) length), expectedEnvelope ((size_t) length);
                // Halved magnitudes in reverse order make a starting envelope that is above the
                // new value at some positions and below it at others, so both outcomes of the
                // raise occur.
                for (int i = 0; i < length; ++i)
                    envelope[(size_t) i] = expectedEnvelope[(size_t) i] = std::abs (x[(size_t) (length - 1 - i)]) * 0.5f;
                blockmath::raiseToMagnitudes (envelope.data(), x.data(), length);
                for (int i = 0; i < length; ++i)
                {
                    auto& want = expectedEnvelope[(size_t) i];
                    want = larger (want, std::abs (x[(size_t) i]));
                    ASSERT_TRUE (sameBits (envelope[(size_t) i], want)) << "magnitude " << i;
                }
                auto around = plainRamp (x, 1.3f, -0.6f);
                // Entry i is raised to around[i] and around[i + 1], so this row needs length + 1
                // values, even when the length is 0.
                around.push_back (length > 0 ? -2.0f * x[0] : 0.0f);
                for (auto& a : around)
                    a = std::abs (a);
                float expectedHighest = 0.0f;
                for (int i = 0; i < length; ++i)
                {
                    auto& want = expectedEnvelope[(size_t) i];
                    want = larger (larger (want, around[(size_t) i]), around[(size_t) i + 1]);
                    expectedHighest = larger (expectedHighest, want);
                }
                // Continues from the envelope left by raiseToMagnitudes, already proved equal to
                // the expected one.
                const auto highest = blockmath::raiseToNeighbours (envelope.data(), around.data(), length);
                EXPECT_TRUE (sameBits (highest, expectedHighest)) << highest;
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (envelope[(size_t) i], expectedEnvelope[(size_t) i])) << "neighbours " << i;

                // The true-peak interpolation over the same samples, with
                // the margin its reads need on either side.
                checkInterpolation (x);

                const auto ramped = plainRamp (x, 0.7f, 0.45f);
                auto y = x;
                blockmath::applyGainRamp (y.data(), length, 0.7f, 0.45f);
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (y[(size_t) i], ramped[(size_t) i])) << "sample " << i;

                // The ramp changes sign and size along the block, so the right channel is no plain
                // copy of the left.
                auto left = x, right = plainRamp (x, -0.3f, 1.9f);
                auto expectedLeft = left, expectedRight = right;
                for (size_t i = 0; i < x.size(); ++i)
                {
                    const auto l = expectedLeft[i], r = expectedRight[i];
                    expectedLeft[i] = (l + r) * 0.5f;
                    expectedRight[i] = (l - r) * 0.5f;
                }
                blockmath::toMidSide (left.data(), right.data(), length);
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (sameBits (left[(size_t) i], expectedLeft[(size_t) i])) << "mid " << i;
                    ASSERT_TRUE (sameBits (right[(size_t) i], expectedRight[(size_t) i])) << "side " << i;
                }
                // Shrinking the side first means the way back must give new values instead of the
                // original channels. For l = 1 and r = 0.5, mid is 0.75 and side 0.25; the side
                // becomes 0.1875, giving 0.9375 and 0.5625. The left buffer still holds the
                // kernel's mid.
                for (size_t i = 0; i < x.size(); ++i)
                {
                    const auto m = expectedLeft[i], s = expectedRight[i] * 0.75f;
                    right[i] = s;
                    expectedLeft[i] = m + s;
                    expectedRight[i] = m - s;
                }
                blockmath::fromMidSide (left.data(), right.data(), length);
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (sameBits (left[(size_t) i], expectedLeft[(size_t) i])) << "left " << i;
                    ASSERT_TRUE (sameBits (right[(size_t) i], expectedRight[(size_t) i])) << "right " << i;
                }
            }
    });
}
