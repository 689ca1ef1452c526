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

    // The points between samples a true-peak interpolation looks at:
    // interpolationPhases points, each a sum of interpolationTaps samples.
    constexpr int interpolationPhases = 3;
    constexpr int interpolationTaps = 12;

    // peaks[j] := the largest of peaks[j] and |sum over k of kernel[p][k] *
    // x[j + k]| for every phase p (row p of kernel), for j from 0 to count - 1
    // (x holds count + interpolationTaps - 1 samples).
    // With `phases` rows of kernel (1 to interpolationPhases).
    void interpolatedPeaks (const float* x, int count, const float* kernel, float* peaks,
                            int phases = interpolationPhases) noexcept;

    // The runs of `run` intervals (from 0, the last one maybe shorter) where
    // no point can pass a threshold: a run whose every bound, the larger of
    // mids[j] and |samples[j]| times `margin`, is at or below `threshold`
    // raises peaks[j] to mids[j] * margin over it and gets flag 0; any other
    // run (a NaN's among them) gets flag 1 and its peaks are left alone.
    // flags holds one per run.
    void boundQuietRuns (const float* mids, const float* samples, int count, int run, float margin, float threshold,
                         float* peaks, unsigned char* flags) noexcept;

    // In place: mid and side back to left, mid + side, and right, mid - side.
    void fromMidSide (float* mid, float* side, int numSamples) noexcept;
}
