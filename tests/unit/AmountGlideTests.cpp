#include "engine/AmountGlide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// AMOUNT's glide, on its own: where a host's block-by-block values take it,
// sample by sample.
namespace
{
    // The glide's value at every sample while the host gives hostValue (t,
    // the block's start in seconds) block by block.
    template <typename HostValue>
    std::vector<float> follow (AmountGlide& glide, double rate, int block, int samples, HostValue&& hostValue)
    {
        std::vector<float> path;
        path.reserve ((size_t) samples);
        for (int start = 0; start < samples; start += block)
        {
            const auto length = std::min (block, samples - start);
            glide.setTarget (hostValue ((double) start / rate), length);
            for (int i = 0; i < length; ++i)
                path.push_back (glide.valueAt (i));
            glide.advance (length);
        }
        return path;
    }

    struct GlideCase
    {
        double rate;
        int block;
    };

    const GlideCase glideCases[] = { { 44100.0, 512 }, { 48000.0, 512 }, { 44100.0, 1031 }, { 48000.0, 64 },
                                     { 96000.0, 512 }, { 192000.0, 16 }, { 44100.0, 4096 }, { 48000.0, 1 } };

    std::string nameOf (const GlideCase& c)
    {
        return std::to_string ((int) c.rate) + " Hz, blocks of " + std::to_string (c.block);
    }
}

// A jump from 0 to 1: the glide is under way within the jump's block, rises
// without turning back, and stands exactly at 1 from 50 ms after that
// block's start (and not moving) on. Its slope never jumps: from sample to
// sample it changes by far less than at the corners of a straight 50 ms ramp.
TEST (AmountGlide, AJumpArrivesWithin50MsAlongASmoothPath)
{
    for (const auto& c : glideCases)
    {
        SCOPED_TRACE (nameOf (c));
        AmountGlide glide;
        glide.reset (c.rate, 0.0f);
        const auto jumpAt = 4 * c.block;
        const auto glideSamples = (int) std::lround (AmountGlide::glideSeconds * c.rate);
        const auto path = follow (glide, c.rate, c.block, jumpAt + glideSamples + 2 * c.block,
                                  [&] (double t) { return t * c.rate >= jumpAt ? 1.0f : 0.0f; });

        for (int i = 0; i < jumpAt; ++i)
            ASSERT_EQ (path[(size_t) i], 0.0f) << i;
        EXPECT_GT (path[(size_t) (jumpAt + std::min (c.block, glideSamples / 2))], 0.0f);
        for (int i = jumpAt + glideSamples; i < (int) path.size(); ++i)
            ASSERT_EQ (path[(size_t) i], 1.0f) << i;
        EXPECT_FALSE (glide.isMoving());

        double steepestTurn = 0.0;
        for (size_t i = 1; i + 1 < path.size(); ++i)
        {
            ASSERT_GE (path[i + 1], path[i]) << i;
            steepestTurn = std::max (steepestTurn, std::abs ((double) path[i + 1] - 2.0 * path[i] + path[i - 1]));
        }
        // A straight ramp's slope jumps by 1 / glideSamples at each end.
        EXPECT_LT (steepestTurn, 0.05 / glideSamples);
    }
}

// A host sweeping AMOUNT gives a staircase, a step a block. The glide bends
// no more at the block edges than between them (a glide that took each step
// in a straight line would bend at every edge by the slope's change over a
// block): second differences over 32 samples stay at the sweep's own
// curvature. Blocks longer than the first two averages may be (about 23 ms)
// are left out: there the glide cannot span a block.
TEST (AmountGlide, ASweptStaircaseComesOutSmooth)
{
    constexpr double pi = 3.14159265358979323846;
    for (const auto& c : glideCases)
    {
        if (c.block > 0.023 * c.rate)
            continue;
        SCOPED_TRACE (nameOf (c));
        AmountGlide glide;
        glide.reset (c.rate, 0.0f);
        const auto path = follow (glide, c.rate, c.block, (int) (2.0 * c.rate),
                                  [] (double t) { return (float) (0.5 - 0.5 * std::cos (pi * t)); });
        constexpr int h = 32;
        const auto sweepTurn = 0.5 * pi * pi * (h / c.rate) * (h / c.rate); // the sweep's largest, over h
        double steepestTurn = 0.0;
        for (size_t i = (size_t) (0.1 * c.rate); i + h < path.size(); ++i)
            steepestTurn = std::max (steepestTurn,
                                     std::abs ((double) path[i + h] - 2.0 * path[i] + path[i - h]));
        // Float rounding of the values adds up to about 2.4e-7.
        EXPECT_LT (steepestTurn, 1.2 * sweepTurn + 3.0e-7);
    }
}

// Held still the glide stands exactly on the value and does not move. A host
// flicking between two values every block of 512 averages out to their mean
// (at 44.1 to 96 kHz the first two averages then span an even number of
// blocks).
TEST (AmountGlide, StillAndFlickingValues)
{
    AmountGlide glide;
    glide.reset (48000.0, 0.37f);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.valueAt (0), 0.37f);
    glide.setTarget (0.37f, 512);
    EXPECT_FALSE (glide.isMoving());
    EXPECT_EQ (glide.valueAt (100), 0.37f);

    for (const auto& c : glideCases)
    {
        if (c.block != 512)
            continue;
        SCOPED_TRACE (nameOf (c));
        AmountGlide flicked;
        flicked.reset (c.rate, 0.7f);
        int counter = 0;
        const auto path = follow (flicked, c.rate, c.block, (int) (0.3 * c.rate) / c.block * c.block,
                                  [&] (double) { return (counter++ % 2 == 0) ? 0.4f : 1.0f; });
        for (size_t i = (size_t) (0.1 * c.rate); i < path.size(); ++i)
            ASSERT_NEAR (path[i], 0.7f, 1.0e-7f) << i;
    }
}
