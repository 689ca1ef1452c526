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
    // The interpolation reads up to 0.15 dB low at the top of the band (a
    // short filter rolls off there): the clip takes its peaks this much higher.
    static constexpr float readingMargin = 1.018f;

    // The clip's curve for a peak magnitude: unchanged up to the knee, then
    // softly onto the ceiling.
    static float curve (float magnitude) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;
    int capacity() const noexcept { return capacitySamples; }

    // No interpolated point of this block (with the previous block's last
    // samples around its start) can exceed this, for the given sample peak.
    float upperBound (float blockPeak) const noexcept;

    // The true-peak envelope of a block of at most capacity() samples: for
    // each sample, the largest magnitude over all channels of it and of the
    // interpolated points within one sample of it. The points among the
    // block's last few samples need samples still to come: they are
    // estimated from the samples and measured in the next block. Returns the
    // largest value, the points among the previous block's last samples
    // included.
    // Where no point can pass `threshold`, the envelope holds a bound at or
    // below it instead of the exact value (0 measures every point).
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

    // Points between two samples, at a quarter, a half and three quarters.
    static constexpr int phases = blockmath::interpolationPhases;
    // Taps per point, half before and half after it.
    static constexpr int taps = blockmath::interpolationTaps;
    static constexpr int before = taps / 2 - 1; // samples before the interval's first
    static constexpr int after = taps / 2;      // samples from its second on

private:
    void keepHistory (const float* const* channels, int numChannels, int numSamples) noexcept;

    static constexpr int maxChannels = 8; // channels past these start each block from silence

    std::array<float, phases * taps> kernel {}; // row p: the point p + 1 quarters on
    float kernelBound = 1.0f;
    int capacitySamples = 0;
    // Per channel: the previous blocks' last samples, pre-gain.
    std::array<std::array<float, taps>, maxChannels> history {};
    float historyPeak = 0.0f;
    juce::HeapBlock<float> work;     // history, then the block
    juce::HeapBlock<float> between;  // largest point of each interval between samples
    juce::HeapBlock<float> envelope; // per sample, then the gain reaching it
    juce::HeapBlock<float> mids;     // the midpoint of each interval
    juce::HeapBlock<unsigned char> loudRuns; // per run of intervals: whether its quarter points are summed
    int measuredSamples = 0;
    float tailRatio = 1.0f; // how far the last measured points rose above their samples

    float gain = 1.0f;
    int holdLeft = 0;
    int holdSamples = 0;
    float attackStep = 0.0f;
    float releaseCoefficient = 0.0f;
};
