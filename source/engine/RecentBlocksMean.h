#pragma once

#include <array>

// The mean of a value measured block by block, over the latest blocks that
// together span at least a given number of samples (each weighted by its
// length). The level match hears its mean squares through this: a block's
// mean square of a steady tone ripples with the tone's phase at the block's
// start (a block rarely holds a whole number of periods), and that ripple,
// followed once a block, comes out as a slow wobble of the gain (a tone at
// 1 kHz in blocks of 512 at 48 kHz: 31 Hz) that stands as sidebands around
// the tone whenever the loudness moves. Averaged over 30 ms of blocks, the
// ripple mostly cancels; the 300 ms follower behind it barely notices the
// extra 15 ms of lag. Real time safe.
class RecentBlocksMean
{
public:
    void prepare (int spanSamples) noexcept
    {
        span = spanSamples;
        reset();
    }

    void reset() noexcept
    {
        count = 0;
        next = 0;
    }

    // Takes a block's finite value; returns the mean over the recent blocks.
    double add (double value, int numSamples) noexcept
    {
        values[(size_t) next] = value;
        lengths[(size_t) next] = numSamples;
        next = (next + 1) % maxBlocks;
        if (count < maxBlocks)
            ++count;

        double sum = 0.0;
        long samples = 0;
        for (int i = 0; i < count && samples < span; ++i)
        {
            const auto k = (size_t) ((next - 1 - i + maxBlocks) % maxBlocks);
            sum += values[k] * lengths[k];
            samples += lengths[k];
        }
        latest = samples > 0 ? sum / (double) samples : value;
        return latest;
    }

    // What add returned last (0 after a reset).
    double mean() const noexcept { return count > 0 ? latest : 0.0; }

private:
    static constexpr int maxBlocks = 64;
    std::array<double, maxBlocks> values {};
    std::array<int, maxBlocks> lengths {};
    int count = 0, next = 0;
    int span = 1;
    double latest = 0.0;
};
