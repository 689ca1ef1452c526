#pragma once

// Loops over one channel's block that the audio path runs on every block,
// written so the compiler vectorises them.
namespace blockmath
{
    // The sum of x[i]^2 in double precision, in eight interleaved partial
    // sums (one running sum would wait on each addition in turn).
    double sumOfSquares (const float* x, int numSamples) noexcept;

    // x[i] *= start + change * i / numSamples: a gain moving linearly from
    // `start` over the block, reaching start + change after its end.
    void applyGainRamp (float* x, int numSamples, float start, float change) noexcept;
}
