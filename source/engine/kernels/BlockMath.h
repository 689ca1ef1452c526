#pragma once

// Loops over one channel's block that the audio path runs on every block,
// compiled once per instruction set through Highway (BlockMath.cpp); each
// gives the plain loops' bits.
namespace blockmath
{
    struct Energy
    {
        double sumOfSquares = 0.0; // in double precision
        float peak = 0.0f;         // the largest |x[i]| (NaNs left out)
    };

    // Both in one pass, in eight interleaved partial results (one running
    // sum would wait on each addition in turn).
    Energy energy (const float* x, int numSamples) noexcept;

    // The peak alone, as energy() gives it, for a fraction of the work.
    float peak (const float* x, int numSamples) noexcept;

    // peaks[i] := the larger of peaks[i] and |x[i]| (a NaN leaves it as it
    // was).
    void raiseToMagnitudes (float* peaks, const float* x, int numSamples) noexcept;

    // envelope[i] := the largest of envelope[i], around[i] and around[i + 1]
    // (around holds numSamples + 1 values; NaNs in it are left out). Returns
    // the peak of the result, as peak() gives it.
    float raiseToNeighbours (float* envelope, const float* around, int numSamples) noexcept;

    // x[i] *= start + change * i / numSamples: a gain moving linearly from
    // `start` over the block, reaching start + change after its end.
    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept;

    // In place: left becomes mid, (l + r) * 0.5, and right side, (l - r) * 0.5.
    void toMidSide (float* left, float* right, int numSamples) noexcept;

    // The largest |x[i]| and the largest step |x[i] - x[i - 1]| (i from 1),
    // NaNs left out of both.
    struct PeakAndStep
    {
        float peak = 0.0f;
        float step = 0.0f;
    };
    PeakAndStep peakAndStep (const float* x, int numSamples) noexcept;

    // The true-peak interpolation, four points a sample in two halvings:
    // first the point halfway between each two samples from midpointPairs
    // pairs of samples around it, then the points between those and the
    // samples from quarterPairs pairs of them.
    constexpr int midpointPairs = 13;
    constexpr int quarterPairs = 3;

    // mids[j] := the sum over k of pairs[k] * (x[j - k] + x[j + 1 + k]),
    // the even k and the odd k summed apart in order of k (each sum starting
    // with a product, then a product added per pair, each rounded) and the two
    // added: the point halfway between x[j] and x[j + 1], for j from 0 to
    // count - 1 (x is read from index
    // 1 - midpointPairs to count - 1 + midpointPairs). Also levels[j] := the
    // largest of |x[j]|, |x[j + 1]| and |mids[j]| (a NaN where mids[j] is
    // one) and peaks[j] := the larger of peaks[j] and |mids[j]| (a NaN leaves
    // it as it was). Returns the largest |x[j]| (NaNs left out).
    float midpoints (const float* x, int count, const float* pairs, float* mids, float* levels, float* peaks) noexcept;

    // Per run of `run` intervals (from interval 0, the last run maybe
    // shorter; interval j lies between the samples j and j + 1): flag 0
    // where its quarter points cannot pass a threshold, 1 elsewhere. A run
    // from interval a to b - 1 gets 0 when every levels[a - 1] to levels[b]
    // (as midpoints() gives them: the samples and midpoints its quarter
    // points sum) times `margin` is at or below `threshold` (a NaN fails
    // it). Reads levels from -1 to count.
    void flagLoudRuns (const float* levels, int count, int run, float margin, float threshold,
                       unsigned char* flags) noexcept;

    // peaks[j] := the largest of peaks[j], |mids[j]| and the magnitudes of
    // the points a quarter and three quarters between x[j] and x[j + 1],
    // each the sum over k of pairs[k] times the pair of samples and
    // midpoints k steps (of half a sample) out from it, added in order of k
    // (each product and each sum rounded).
    // Reads x from -1 to count + 1 and mids from -1 to count (NaNs in the
    // points are left out).
    void quarterPeaks (const float* x, const float* mids, int count, const float* pairs, float* peaks) noexcept;

    // In place: mid and side back to left, mid + side, and right, mid - side.
    void fromMidSide (float* mid, float* side, int numSamples) noexcept;
}
