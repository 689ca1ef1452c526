#pragma once

// Loops over one channel's block that the audio path runs on every block,
// written so the compiler vectorises them.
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

    // In place: mid and side back to left, mid + side, and right, mid - side.
    void fromMidSide (float* mid, float* side, int numSamples) noexcept;
}
