#include "CorrectionChain.h"
#include "kernels/BlockMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double amountRampSeconds = 0.05;
    // While AMOUNT moves, the filters are redesigned this often and their
    // coefficients glide in straight lines in between, so the gain follows
    // the knob sample by sample with no step to hear. (Designs 64 samples
    // apart measured no cleaner around a 1 kHz tone than 512, at a quarter
    // more CPU while AMOUNT moves.)
    constexpr int rampSegmentSamples = 512;
    constexpr double bypassRampSeconds = 0.01;
    constexpr double levelTimeConstantSeconds = 0.3;
    constexpr double peakDecaySeconds = 1.0;
    constexpr int minimumDrySamples = 4096;
    constexpr float powerFloor = 1.0e-10f;
    constexpr float peakFloor = 1.0e-6f;
    constexpr float peakCeiling = 0.891f;
    constexpr float matchRangeDb = 9.0f; // the level match moves at most this far either way
    constexpr float clipKnee = TruePeakClip::knee;
    constexpr float clipReadingMargin = TruePeakClip::readingMargin;
    constexpr int maxClipChannels = 64; // of an oversized block
    constexpr float topBandFraction = 0.45f; // of the sample rate

    // Over all channels: the peak magnitude.
    float peakOf (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = juce::jmax (peak, blockmath::peak (buffer.getReadPointer (ch), numSamples));
        return peak;
    }

    // One-pole follower of the mean square. A block with a NaN or infinite
    // sample is left out, so a single bad sample from the host cannot stick in
    // the follower and switch the level match off for good.
    void followPower (float& power, double meanSquare, float coefficient) noexcept
    {
        if (std::isfinite (meanSquare))
            power += ((float) meanSquare - power) * coefficient;
    }

    // One step of the bypass mix towards its target, landing on it exactly
    // (rounding in the steps must not leave the mix a hair short of fully dry).
    float stepTowards (float mix, float target, float step) noexcept
    {
        if (mix < target)
        {
            mix += step;
            if (mix > target - 0.5f * step)
                mix = target;
        }
        else if (mix > target)
        {
            mix -= step;
            if (mix < target + 0.5f * step)
                mix = target;
        }
        return mix;
    }
}

void CorrectionChain::setLayout (const BandLayout& newLayout)
{
    layout = newLayout;
    coefficientsDirty = true;
}

void CorrectionChain::prepare (double rate, int maximumBlockSize, int numChannels, float amount, bool bypassOn)
{
    sampleRate = rate;
    toneCascade.reset();
    widthCascade.reset();
    level = {};
    loudness.prepare (rate);
    clip.prepare (rate, juce::jmax (maximumBlockSize, minimumDrySamples));

    const auto dryChannels = juce::jmax (2, numChannels);
    const auto drySamples = juce::jmax (maximumBlockSize, minimumDrySamples);
    if (dryBuffer.getNumChannels() != dryChannels || dryBuffer.getNumSamples() != drySamples)
        dryBuffer.setSize (dryChannels, drySamples);

    mix = bypassOn ? 1.0f : 0.0f;

    amountSmoother.reset (rate, amountRampSeconds);
    amountSmoother.setCurrentAndTargetValue (amount);

    coefficientsDirty = true;
    lastAppliedAmount = -1.0f;
    prepared = true;

    applyBandCoefficients();
}

void CorrectionChain::replaceActiveGains (const GainSet& gains)
{
    applied = gains;
    coefficientsDirty = true;
}

void CorrectionChain::applyBandCoefficients() noexcept
{
    const auto a = amountSmoother.getCurrentValue();
    if (! coefficientsDirty && std::abs (a - lastAppliedAmount) < 1.0e-4f)
        return;
    designBands (a, 0);
}

void CorrectionChain::designBands (float a, int rampSamples) noexcept
{
    coefficientsDirty = false;
    lastAppliedAmount = a;

    // Tone bands in db[0 ..], width bands in db[count ..]: both banks'
    // gain factors in one pass.
    constexpr int count = Bands::count;
    const auto topHz = (float) (topBandFraction * sampleRate);
    float hz[count], db[2 * count], factors[2 * count];
    for (size_t i = 0; i < (size_t) count; ++i)
    {
        db[i] = applied.tone[i] * a;
        db[count + i] = applied.width[i] * a;
        // Display values that order nothing else: relaxed stores are plain
        // moves, where 56 fenced ones cost about a thousand cycles a block.
        published.toneDb[i].store (db[i], std::memory_order_relaxed);
        published.widthDb[i].store (db[count + i], std::memory_order_relaxed);
        hz[i] = juce::jlimit (20.0f, topHz, layout.hz[i]);
    }
    peakdesign::gainFactors (db, 2 * count, factors);
    if (rampSamples > 0)
    {
        toneCascade.rampPeaks (count, sampleRate, hz, layout.q, factors, rampSamples);
        widthCascade.rampPeaks (count, sampleRate, hz, layout.q, factors + count, rampSamples);
    }
    else
    {
        toneCascade.setPeaks (count, sampleRate, hz, layout.q, factors);
        widthCascade.setPeaks (count, sampleRate, hz, layout.q, factors + count);
    }
}

void CorrectionChain::process (juce::AudioBuffer<float>& buffer, int n, float amount, bool bypassOn) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    if (! prepared || n <= 0 || numSamples <= 0)
        return;

    const bool dryOk = n <= dryBuffer.getNumChannels() && numSamples <= dryBuffer.getNumSamples();

    // Too large a block to keep a dry copy: bypass can only pass it through.
    if (bypassOn && ! dryOk)
    {
        mix = 1.0f;
        return;
    }

    // The dry copy serves the bypass crossfade and, for mono and stereo, the
    // input's loudness, measured together with the output's.
    const bool copied = dryOk && (bypassOn || mix > 0.0f || n <= 2);
    if (copied)
        for (int ch = 0; ch < n; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    const bool haveDry = copied && (bypassOn || mix > 0.0f);

    if (resetRequested.exchange (false, std::memory_order_acquire))
    {
        applied = {};
        toneCascade.reset();
        widthCascade.reset();
        level = {};
        loudness.reset();
        clip.reset();
        coefficientsDirty = true;
        published.active.store (false);
    }

    if (const auto* gains = handOver.take())
    {
        applied = *gains;
        published.active.store (true);
        coefficientsDirty = true;
    }

    // The filters stand at AMOUNT as it is at the block's start; a ramp
    // under way moves them through the block (filterBlock).
    amountSmoother.setTargetValue (amount);
    applyBandCoefficients();

    if (! published.active.load())
    {
        amountSmoother.skip (numSamples);
        applyBandCoefficients();
        mix = bypassOn ? 1.0f : 0.0f;
        return;
    }

    // The level match follows input and output loudness (K-weighted power)
    // with a 300 ms time constant, block by block.
    const auto follow = (float) (1.0 - std::exp (-(double) numSamples / (levelTimeConstantSeconds * sampleRate)));
    const bool inputKept = copied && n <= 2;
    if (! inputKept)
        followPower (level.inputPower,
                     loudness.meanSquare (LoudnessWeighting::Meter::input, buffer.getArrayOfReadPointers(), n, numSamples),
                     follow);

    filterBlock (buffer, n, numSamples);

    if (inputKept)
    {
        const auto both = loudness.meanSquares (dryBuffer.getArrayOfReadPointers(), buffer.getArrayOfReadPointers(), n,
                                                numSamples);
        followPower (level.inputPower, both.input, follow);
        followPower (level.outputPower, both.output, follow);
    }
    else
    {
        followPower (level.outputPower,
                     loudness.meanSquare (LoudnessWeighting::Meter::output, buffer.getArrayOfReadPointers(), n, numSamples),
                     follow);
    }
    applyLevelMatch (buffer, n, numSamples);

    if (! haveDry)
    {
        mix = 0.0f;
        return;
    }
    crossfadeBypass (buffer, n, numSamples, bypassOn);
}

// The tone and width banks over the block. While AMOUNT ramps, in segments:
// each has the filters glide from the gains at its start to those at its end.
void CorrectionChain::filterBlock (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    int start = 0;
    while (start < numSamples && amountSmoother.isSmoothing())
    {
        const auto length = juce::jmin (rampSegmentSamples, numSamples - start);
        designBands (amountSmoother.skip (length), length);
        filterSpan (buffer, n, start, length);
        start += length;
    }
    if (start < numSamples)
    {
        // Still (or still since this block's ramp ended): the coefficients
        // stand where the ramp left them.
        applyBandCoefficients();
        filterSpan (buffer, n, start, numSamples - start);
    }
}

void CorrectionChain::filterSpan (juce::AudioBuffer<float>& buffer, int n, int start, int length) noexcept
{
    auto* left = buffer.getWritePointer (0) + start;
    if (n >= 2)
        // The width bank filters the pair's side signal after the tone bank.
        toneCascade.processWithSide (widthCascade, left, buffer.getWritePointer (1) + start, length, Bands::count);
    else
        toneCascade.processMono (left, length, Bands::count);
}

// The output's true peak, then the gain that brings the output back to the
// input's loudness (within 9 dB, and never putting the held true peak above
// the ceiling), ramped over the block, and the clip on true peaks.
void CorrectionChain::applyLevelMatch (juce::AudioBuffer<float>& buffer, int n, int numSamples) noexcept
{
    const auto samplePeak = peakOf (buffer, n, numSamples);
    const auto held = level.peakHold * (float) std::exp (-(double) numSamples / (peakDecaySeconds * sampleRate));

    auto g = 1.0f;
    if (level.inputPower > powerFloor && level.outputPower > powerFloor)
        g = std::sqrt (level.inputPower / level.outputPower);
    const auto matchLimit = std::pow (10.0f, matchRangeDb / 20.0f);
    g = juce::jlimit (1.0f / matchLimit, matchLimit, g);
    if (held > peakFloor && peakCeiling / held < g)
        g = peakCeiling / held;

    // The true peak counts only where it could pass the held one or reach
    // the clip's knee at the gain so far (the block's own peak can only
    // lower it): elsewhere a bound will do, and below that threshold
    // interpolation cannot take the sample peak (almost every block).
    const bool fits = numSamples <= clip.capacity();
    const auto threshold = juce::jmin (held, clipKnee / (clipReadingMargin * juce::jmax (level.gain, g)));
    auto truePeak = clip.upperBound (samplePeak);
    const bool measured = fits && ! (truePeak <= threshold);
    if (measured)
        truePeak = clip.measure (buffer.getArrayOfReadPointers(), n, numSamples, threshold);
    level.peakHold = juce::jmax (held, truePeak);
    if (! std::isfinite (level.peakHold))
        level.peakHold = 0.0f;
    if (level.peakHold > peakFloor && peakCeiling / level.peakHold < g)
        g = peakCeiling / level.peakHold;

    const auto startGain = level.gain;
    const auto gainChange = g - startGain;
    auto* const* channels = buffer.getArrayOfWritePointers();
    // A block the clip cannot reach (almost every block) only takes the
    // level gain; the ramp's gain stays between its ends (a NaN peak fails
    // the test and goes through the clip).
    if (! fits)
        applyInParts (buffer, n, numSamples, startGain, gainChange);
    else if (clip.isOpen() && truePeak * clipReadingMargin * juce::jmax (startGain, g) <= clipKnee)
        clip.applyLevelOnly (channels, n, numSamples, startGain, gainChange);
    else
    {
        if (! measured)
            clip.measure (buffer.getArrayOfReadPointers(), n, numSamples, threshold);
        clip.apply (channels, n, numSamples, startGain, gainChange);
    }
    level.gain = g;
    published.outputGainDb.store (g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f);
}

void CorrectionChain::applyInParts (juce::AudioBuffer<float>& buffer, int n, int numSamples, float startGain,
                                    float gainChange) noexcept
{
    float* parts[maxClipChannels];
    const auto channels = juce::jmin (n, maxClipChannels);
    for (int start = 0; start < numSamples; start += clip.capacity())
    {
        const auto length = juce::jmin (clip.capacity(), numSamples - start);
        for (int ch = 0; ch < channels; ++ch)
            parts[ch] = buffer.getWritePointer (ch) + start;
        clip.measure (parts, channels, length);
        clip.apply (parts, channels, length, startGain + gainChange * (float) start / (float) numSamples,
                    gainChange * (float) length / (float) numSamples);
    }
    for (int ch = channels; ch < n; ++ch)
        blockmath::applyGainRamp (buffer.getWritePointer (ch), numSamples, startGain, gainChange);
}

// From the processed sound towards the dry copy (bypass on) or back, 10 ms
// for the whole way; fully dry is the dry copy exactly.
void CorrectionChain::crossfadeBypass (juce::AudioBuffer<float>& buffer, int n, int numSamples, bool bypassOn) noexcept
{
    if (bypassOn && mix >= 1.0f)
    {
        for (int ch = 0; ch < n; ++ch)
            buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        return;
    }

    const auto rampSamples = bypassRampSeconds * sampleRate;
    const auto step = rampSamples > 1.0 ? (float) (1.0 / rampSamples) : 1.0f;
    const auto targetMix = bypassOn ? 1.0f : 0.0f;
    const auto startMix = mix;
    for (int ch = 0; ch < n; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        const auto* dry = dryBuffer.getReadPointer (ch);
        auto m = startMix;
        for (int i = 0; i < numSamples; ++i)
        {
            m = stepTowards (m, targetMix, step);
            if (m >= 1.0f)
                x[i] = dry[i];
            else if (m > 0.0f)
                x[i] = x[i] + (dry[i] - x[i]) * m;
        }
        mix = m;
    }
}
