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
            seed = seed * 1664525u + 1013904223u;
            v = ((float) (seed >> 8) / 16777216.0f - 0.5f) * std::pow (10.0f, (float) (seed % 7) - 3.0f);
        }
        if (withNonFinite && length > 5)
        {
            x[3] = std::numeric_limits<float>::quiet_NaN();
            x[(size_t) length - 2] = std::numeric_limits<float>::infinity();
        }
        return x;
    }

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
}

TEST (BlockMath, EveryInstructionSetGivesThePlainLoopsResultsToTheBit)
{
    forEachInstructionSet ([] {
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

                // The true-peak envelope's steps: magnitudes, then each
                // value raised to its neighbours in a second row.
                auto larger = [] (float p, float m) { return m > p ? m : p; };
                std::vector<float> envelope ((size_t) length), expectedEnvelope ((size_t) length);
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
                const auto highest = blockmath::raiseToNeighbours (envelope.data(), around.data(), length);
                EXPECT_TRUE (sameBits (highest, expectedHighest)) << highest;
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (envelope[(size_t) i], expectedEnvelope[(size_t) i])) << "neighbours " << i;

                // Runs of 16 (a last one shorter) bounded against a threshold
                // that some pass and some do not.
                const auto mids = plainRamp (x, 0.9f, 0.2f);
                for (const float threshold : { 0.0f, 0.004f, 0.03f, 1.0e9f })
                {
                    constexpr int run = 16;
                    auto peaks = around, expectedPeaks = around;
                    std::vector<unsigned char> flags ((size_t) (length / run + 1), 7), expectedFlags = flags;
                    for (int first = 0, r = 0; first < length; first += run, ++r)
                    {
                        const auto last = std::min (first + run, length);
                        bool quiet = true;
                        for (int j = first; j < last; ++j)
                            quiet = quiet && larger (mids[(size_t) j], std::abs (x[(size_t) j])) * 1.1f <= threshold;
                        expectedFlags[(size_t) r] = quiet ? 0 : 1;
                        for (int j = first; quiet && j < last; ++j)
                            expectedPeaks[(size_t) j] = larger (expectedPeaks[(size_t) j], mids[(size_t) j] * 1.1f);
                    }
                    blockmath::boundQuietRuns (mids.data(), x.data(), length, run, 1.1f, threshold, peaks.data(),
                                               flags.data());
                    EXPECT_EQ (flags, expectedFlags) << "threshold " << threshold;
                    for (int i = 0; i < length; ++i)
                        ASSERT_TRUE (sameBits (peaks[(size_t) i], expectedPeaks[(size_t) i])) << "run peak " << i;
                }

                const auto ramped = plainRamp (x, 0.7f, 0.45f);
                auto y = x;
                blockmath::applyGainRamp (y.data(), length, 0.7f, 0.45f);
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (sameBits (y[(size_t) i], ramped[(size_t) i])) << "sample " << i;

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
