#pragma once

#include "AmountGlide.h"
#include "Bands.h"
#include "GainHandOver.h"
#include "LoudnessWeighting.h"
#include "PeakCascade.h"
#include "RecentBlocksMean.h"
#include "TruePeakClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

// The audio path of the correction: the tone bank on every channel, the width
// bank on the side signal, the output level match, the soft clipper and the
// bypass crossfade, with AMOUNT scaling every band. Gains arrive through the
// one hand-over; `process` runs on the audio thread and neither locks nor
// allocates.
class CorrectionChain
{
public:
    // What the chain shows the outside world; written by the audio thread
    // (and by a prepare), read by anyone.
    struct Meters
    {
        std::array<std::atomic<float>, Bands::maxEntries> toneDb {};  // band gain times AMOUNT, as designed
        std::array<std::atomic<float>, Bands::maxEntries> widthDb {};
        std::atomic<float> outputGainDb { 0.0f };                     // the level match, floor -100
        std::atomic<bool> active { false };                           // a correction has been taken over
    };

    // The band centres and Q the filters are designed with. Not while the
    // audio thread runs.
    void setLayout (const BandLayout& layout);

    // Not while the audio thread runs: sizes the dry copy (never below 4096
    // samples), clears every filter and the level match, and starts AMOUNT
    // (a fraction) and the bypass where they stand.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, float amount, bool bypassOn);

    // Any thread but the audio thread: the next block takes these gains.
    void setGains (const GainSet& gains) { handOver.publish (gains); }
    void withdrawGains() noexcept { handOver.withdraw(); }
    bool hasPendingGains() const noexcept { return handOver.isPending(); }

    // Any thread but the audio thread: drops a set not taken yet, shows no
    // correction at once, and has the next block clear the one in use.
    void removeCorrection() noexcept
    {
        handOver.withdraw();
        published.active.store (false);
        resetRequested.store (true, std::memory_order_release);
    }

    // Not while the audio thread runs: the gains in use, replaced in place
    // (the same correction solved again, for example at a new rate).
    void replaceActiveGains (const GainSet& gains);

    // Audio thread. `numChannels` (1 or more) of `buffer` are processed;
    // `amount` is the AMOUNT target as a fraction, reached over 50 ms along
    // a smooth path (see AmountGlide).
    void process (juce::AudioBuffer<float>& buffer, int numChannels, float amount, bool bypassOn) noexcept;

    const Meters& meters() const noexcept { return published; }
    Meters& meters() noexcept { return published; }

    // Read while the audio thread is idle (tests, tools).
    float bypassMix() const noexcept { return mix; }
    float outputGain() const noexcept { return level.gain; }
    // The last target the level gain's curve heads for (it ends each block
    // halfway there from the block's own target: see applySmoothLevel).
    float outputGainAim() const noexcept { return level.aim; }
    // The level gain the last block applied at `sample` (before the clip).
    float levelGainAt (int sample) const noexcept;
    int maxDryBlock() const noexcept { return dryBuffer.getNumSamples(); }
    bool isPrepared() const noexcept { return prepared; }

private:
    struct LevelMatch
    {
        float inputPower = 0.0f; // K-weighted mean squares, followed block by block
        float outputPower = 0.0f;
        float peakHold = 0.0f;   // true peak, held and decaying
        float gain = 1.0f;
        float aim = 1.0f;        // the last block's target, where the gain's curve heads
    };

    // The level gain's path over the last block: a quadratic curve from
    // `from` towards `aim`, ending at `to`, followed in straight pieces of
    // `piece` samples (0: one straight line from `from` to `to`).
    struct LevelCurve
    {
        float from = 1.0f, aim = 1.0f, to = 1.0f;
        int numSamples = 0, piece = 0;

        float atPiece (int i) const noexcept; // at a piece's edge i samples in
    };

    void applyBandCoefficients() noexcept;
    // Designs every band for AMOUNT a: at once, or (rampSamples above 0)
    // gliding there over the next rampSamples samples.
    void designBands (float a, int rampSamples) noexcept;
    void filterBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void filterSpan (juce::AudioBuffer<float>& buffer, int numChannels, int start, int length) noexcept;
    // The gain from the followed loudness, the peak guard and the clipper.
    void applyLevelMatch (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void applySmoothLevel (float* const* channels, int numChannels, int numSamples, float target) noexcept;
    // The level gain ramp and the clip over a block larger than the clip's scratch.
    void applyInParts (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float startGain,
                       float gainChange) noexcept;
    void crossfadeBypass (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool bypassOn) noexcept;

    GainHandOver handOver;
    std::atomic<bool> resetRequested { false };
    Meters published;

    BandLayout layout;
    double sampleRate = 44100.0;
    GainSet applied;
    PeakCascade toneCascade;  // both channels in one pass
    PeakCascade widthCascade; // the side signal
    LevelMatch level;
    LevelCurve curve;
    LoudnessWeighting loudness; // what the level match hears, in and out
    RecentBlocksMean inputMeans, outputMeans;
    TruePeakClip clip;
    juce::AudioBuffer<float> dryBuffer;
    float mix = 0.0f; // 0 processed, 1 dry
    AmountGlide amountGlide;
    int shortestSegment = 64; // samples, at this rate (a power of two)
    bool coefficientsDirty = true;
    float lastAppliedAmount = -1.0f;
    bool prepared = false;
};
