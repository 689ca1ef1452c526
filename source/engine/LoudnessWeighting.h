#pragma once

#include <array>

// The K-weighting of ITU-R BS.1770 (a high shelf of about +4 dB above 2 kHz,
// then a high pass near 38 Hz) as a meter of mean square: it filters copies
// of the samples, never the audio itself. The level match compares what the
// ear compares, so a cut of sub-bass rumble (loud on a power meter, quiet to
// the ear) does not make the match add gain.
//
// Two meters in one, for a signal before and after processing, each keeping
// the filter state of up to maxChannels channels from block to block.
// Nothing is allocated; safe on the audio thread.
class LoudnessWeighting
{
public:
    static constexpr int maxChannels = 8;
    enum class Meter { input, output };

    // Designs the two stages for the rate and clears the state.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // The mean over channels 0 .. numChannels - 1 (at most maxChannels) and
    // the block of the squared K-weighted samples, on one meter.
    double meanSquare (Meter meter, const float* const* channels, int numChannels, int numSamples) noexcept;

    // Both meters over the same block length, mono or stereo: the same
    // figures as two meanSquare calls, in about the time of one (the
    // recursions of all four channels overlap).
    struct Both
    {
        double input = 0.0, output = 0.0;
    };
    Both meanSquares (const float* const* input, const float* const* output, int numChannels, int numSamples) noexcept;

private:
    // Float is plenty for a meter (its rounding stays some 100 dB below the
    // signal) and lets four channels share one vector.
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    // Direct form I: the last two inputs, shelf outputs (the high pass's
    // inputs) and outputs.
    struct ChannelState
    {
        float x1 = 0.0f, x2 = 0.0f, m1 = 0.0f, m2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    // The sum of squares of one channel's block, or of four at once (one
    // vector lane each, the same operations as one alone, so the same sums).
    float weighOne (const float* x, ChannelState& st, int numSamples) const noexcept;
    void weighFour (const float* const* x, ChannelState* const* st, int numSamples, float* sums) const noexcept;

    Section shelf, highPass;
    std::array<std::array<ChannelState, maxChannels>, 2> state {};
};
