#pragma once

#include "kernels/BlockMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The output stage's clipper, acting on true peaks: the peaks of the signal
// interpolated four times between its samples, as a true-peak meter sees
// them. Where that envelope rises above the knee, a gain common to all
// channels brings it onto the soft-clip curve (0.92 up to at most 0.9886),
// falling towards each peak over the samples ahead of it in the block and
// holding, then releasing slowly, after it. A gain changes the level, not
// the waveform, so the clip adds no harmonics to fold back below Nyquist,
// and with the gain nearly still across a peak the interpolated peaks scale
// with it. There is no lookahead past the block: the stage adds no latency.
//
// Every call runs on the audio thread without allocating; prepare sizes the
// scratch for blocks of up to `capacity()` samples.
class TruePeakClip
{
public:
    static constexpr float knee = 0.92f;
    static constexpr float range = 0.0686f;
    static constexpr float ceiling = knee + range; // never reached, approached
    // The interpolation reads up to about 0.12 dB either side of the true
    // points near the top of the band (its ripple there): the clip takes its
    // peaks this much higher.
    static constexpr float readingMargin = 1.018f;

    // The clip's curve for a peak magnitude: unchanged up to the knee, then
    // softly onto the ceiling.
    static float curve (float magnitude) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    int capacity() const noexcept { return capacitySamples; }

    // No interpolated point of this block (with the previous block's last
    // samples around its start) can exceed the value returned, far quicker
    // to find than measuring. One bound is the sample peak times the
    // interpolation's largest gain; where that passes `threshold`, another
    // is the sample peak plus the largest step between samples times how far
    // the interpolation carries steps, close on smooth material. A block
    // where neither gets down to the threshold lets the next few skip them
    // (they then return infinity), unless the threshold is infinite.
    float upperBound (const float* const* channels, int numChannels, int numSamples, float threshold) noexcept;

    // The true-peak envelope of a block of at most capacity() samples, kept
    // for apply: for each sample, the largest magnitude over all channels of
    // it and of the interpolated points within one sample of it. The points
    // among the block's last `tail` samples need samples still to come: they
    // are estimated from the samples and measured in the next block. Returns
    // the largest value, the points among the previous block's last samples
    // included.
    // Where no point can pass `threshold`, the envelope holds a value at or
    // below it instead of the exact one (0 measures every point).
    float measure (const float* const* channels, int numChannels, int numSamples, float threshold = 0.0f) noexcept;

    // The block measured last, times the level gain moving linearly from
    // `startGain` by `gainChange` over it, with the clip's gain applied.
    // The channels' last samples are kept for the next block.
    void apply (float* const* channels, int numChannels, int numSamples, float startGain, float gainChange) noexcept;

    // Only the level gain (the block measured or not): for blocks the clip
    // cannot reach while it is fully open.
    void applyLevelOnly (float* const* channels, int numChannels, int numSamples, float startGain,
                         float gainChange) noexcept;

    // Whether the clip's gain is 1, with nothing held or releasing.
    bool isOpen() const noexcept { return gain >= 1.0f; }

    // The interpolation's two halvings (see blockmath::midpoints and
    // blockmath::quarterPeaks): the taps of each pair, symmetric filters
    // fitted (minimax, by reweighted least squares, exact at DC) to the
    // ideal midpoint over 0 to 0.4535 of the rate (20 kHz at 44.1 kHz, with
    // three times the weight below 0.36), then over 0 to 0.2268 of the
    // doubled rate. Against a long interpolator they read within 0.11 dB up
    // to 0.4535 of the rate and within 0.04 dB below 0.36.
    static const float midpointTaps[blockmath::midpointPairs];
    static const float quarterTaps[blockmath::quarterPairs];
    // Samples before a block whose points it measures, and the samples at its
    // end whose points wait for the next block.
    static constexpr int lookBack = 2 * blockmath::midpointPairs + 1;
    static constexpr int tail = blockmath::midpointPairs + 1;

private:
    void buildEnvelope (const float* const* channels, int numChannels, int n) noexcept;
    void keepHistory (const float* const* channels, int numChannels, int numSamples) noexcept;

    static constexpr int maxChannels = 8; // channels past these start each block from silence

    int capacitySamples = 0;
    // Per channel: the previous blocks' last samples, pre-gain.
    std::array<std::array<float, lookBack>, maxChannels> history {};
    float historyPeak = 0.0f;
    float historyStep = 0.0f;         // the largest step between them
    float pointGain = 1.0f;   // no point exceeds the sample peak times this
    float stepReach = 0.0f;   // nor the sample peak plus this times the largest step
    float quarterGain = 1.0f; // nor a quarter point the samples and midpoints around it times this
    int boundsSkipped = 0;    // blocks still to go without the quick bounds
    juce::HeapBlock<float> work;      // history, then the block
    juce::HeapBlock<float> mids;      // the midpoint of each interval, and one on either side
    juce::HeapBlock<float> levels;    // the larger of each interval's first sample and its midpoint
    juce::HeapBlock<float> between;   // per interval, from `tail` before the block (and one more either side): its largest point
    juce::HeapBlock<float> envelope;  // per sample, then the gain reaching it
    juce::HeapBlock<unsigned char> loudRuns; // per run of intervals: whether its quarter points are summed
    int measuredSamples = 0;
    float tailRatio = 1.0f; // how far the last measured points rose above their samples

    float gain = 1.0f;
    int holdLeft = 0;
    int holdSamples = 0;
    float attackStep = 0.0f;
    float releaseCoefficient = 0.0f;
};
