#include "PluginProcessor.h"
#include "kernels/BlockMath.h"

#include <cmath>

namespace
{
    constexpr double amountRampSeconds = 0.05;
    constexpr double bypassRampSeconds = 0.01;
    constexpr double levelTimeConstantSeconds = 0.3;
    constexpr double peakDecaySeconds = 1.0;
    constexpr float powerFloor = 1.0e-10f;
    constexpr float peakFloor = 1.0e-6f;
    constexpr float peakCeiling = 0.891f;
    constexpr float matchRangeDb = 9.0f; // the level match moves at most this far either way
    constexpr float clipKnee = 0.92f;
    constexpr float clipRange = 0.0686f;

    // A gain factor of 0 makes JUCE's peak design divide by zero; the floor
    // (-300 dB) keeps the filter a finite, very deep notch instead.
    constexpr float smallestGainFactor = 1.0e-15f;

    // Designs a cascade's peak section and writes it into coefficients that
    // already hold five values, so it never allocates.
    void designPeak (PeakCascade& cascade, int index, juce::dsp::IIR::Coefficients<float>& target, double sampleRate,
                     float hz, float q, float gainDb)
    {
        const auto factor = juce::jmax (smallestGainFactor, juce::Decibels::decibelsToGain (gainDb, -100.0f));
        cascade.setPeak (index, sampleRate, hz, q, factor, target.getRawCoefficients());
    }

    double sumOfSquares (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
    {
        double sum = 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += blockmath::sumOfSquares (buffer.getReadPointer (ch), numSamples);
        return sum;
    }

    // One-pole follower of the mean square. A block with a NaN or infinite
    // sample is left out, so a single bad sample from the host cannot stick in
    // the follower and switch the level match off for good.
    void followPower (float& power, double meanSquare, float coefficient)
    {
        if (std::isfinite (meanSquare))
            power += ((float) meanSquare - power) * coefficient;
    }

    float softClip (float x)
    {
        const auto magnitude = std::abs (x);
        if (magnitude <= clipKnee)
            return x;
        return std::copysign (clipKnee + clipRange * std::tanh ((magnitude - clipKnee) / clipRange), x);
    }

    // One step of the bypass mix towards its target, landing on it exactly
    // (rounding in the steps must not leave the mix a hair short of fully dry).
    float stepTowards (float mix, float target, float step)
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

void VellmoorAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A learn captured at another rate cannot be finished at this one.
    if (learnState.load() == 1 && std::abs (sampleRate - learnSampleRate) > 0.5)
    {
        learnState.store (0);
        while (capturing.load())
            juce::Thread::sleep (1);
        learnBuffer.reset();
        listenSeconds.store (0.0f);
        learnFinishRequested.store (false);
        transportRunning.store (false);
    }

    currentSampleRate = sampleRate;

    // The width filters get their state here, never in the first block.
    const auto outputs = juce::jmax (1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec processSpec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), (juce::uint32) outputs };
    for (int i = 0; i < numBands; ++i)
    {
        toneFilters[(size_t) i].prepare (processSpec);
        widthFilters[(size_t) i].reset();
    }
    toneCascade.reset();
    widthCascade.reset();

    buildInteractionMatrix();
    resolveAllGains();

    // Gains that the audio thread has not taken yet were solved for the old rate.
    if (gainsPending.load (std::memory_order_acquire))
        solveAndPublishGains();

    inputPower = 0.0f;
    outputPower = 0.0f;
    peakHold = 0.0f;
    outputGain = 1.0f;

    const auto dryChannels = juce::jmax (2, outputs);
    const auto drySamples = juce::jmax (maximumBlockSize, 4096);
    if (dryBuffer.getNumChannels() != dryChannels || dryBuffer.getNumSamples() != drySamples)
        dryBuffer.setSize (dryChannels, drySamples);

    bypassMix = bypassParam->get() ? 1.0f : 0.0f;

    amountValue = parameters.getRawParameterValue ("amount");
    amountSmoother.reset (sampleRate, amountRampSeconds);
    amountSmoother.setCurrentAndTargetValue (amountValue->load() * 0.01f);

    coefficientsDirty = true;
    lastAppliedAmount = -1.0f;
    prepared = true;

    applyBandCoefficients();
}

void VellmoorAudioProcessor::applyBandCoefficients()
{
    const auto a = amountSmoother.getCurrentValue();
    if (! coefficientsDirty && std::abs (a - lastAppliedAmount) < 1.0e-4f)
        return;

    coefficientsDirty = false;
    lastAppliedAmount = a;

    const auto topHz = (float) (0.45 * currentSampleRate);
    for (int i = 0; i < numBands; ++i)
    {
        const auto toneDb = appliedToneGain[i] * a;
        const auto widthDb = appliedWidthGain[i] * a;
        appliedToneDb[(size_t) i].store (toneDb);
        appliedWidthDb[(size_t) i].store (widthDb);

        const auto hz = juce::jlimit (20.0f, topHz, bandHz[i]);

        designPeak (toneCascade, i, *toneFilters[(size_t) i].state, currentSampleRate, hz, bandQ, toneDb);
        designPeak (widthCascade, i, *widthFilters[(size_t) i].coefficients, currentSampleRate, hz, bandQ, widthDb);
    }
}

void VellmoorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    for (int ch = getTotalNumInputChannels(); ch < bufferChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto n = juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels(), bufferChannels);
    if (n <= 0 || numSamples <= 0 || ! prepared)
        return;

    if (learnState.load() == 1)
        captureForLearn (buffer, n, numSamples);

    const bool bypassOn = bypassParam->get();
    const bool dryOk = n <= dryBuffer.getNumChannels() && numSamples <= dryBuffer.getNumSamples();

    // Too large a block to keep a dry copy: bypass can only pass it through.
    if (bypassOn && ! dryOk)
    {
        bypassMix = 1.0f;
        return;
    }

    bool haveDry = false;
    if (dryOk && (bypassOn || bypassMix > 0.0f))
    {
        for (int ch = 0; ch < n; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
        haveDry = true;
    }

    if (resetRequested.exchange (false, std::memory_order_acquire))
    {
        std::fill (appliedToneGain, appliedToneGain + numBands, 0.0f);
        std::fill (appliedWidthGain, appliedWidthGain + numBands, 0.0f);
        toneCascade.reset();
        widthCascade.reset();
        inputPower = 0.0f;
        outputPower = 0.0f;
        peakHold = 0.0f;
        outputGain = 1.0f;
        coefficientsDirty = true;
        correctionActive.store (false);
    }

    if (gainsPending.exchange (false, std::memory_order_acquire))
    {
        std::copy (toneGain, toneGain + numBands, appliedToneGain);
        std::copy (widthGain, widthGain + numBands, appliedWidthGain);
        correctionActive.store (true);
        coefficientsDirty = true;
    }

    // The whole block uses AMOUNT as it stands at the block's end.
    amountSmoother.setTargetValue (amountValue->load() * 0.01f);
    amountSmoother.skip (numSamples);
    applyBandCoefficients();

    if (! correctionActive.load())
    {
        bypassMix = bypassOn ? 1.0f : 0.0f;
        return;
    }

    const auto sampleRate = currentSampleRate;
    const auto values = (double) n * (double) numSamples;
    const auto c = (float) (1.0 - std::exp (-(double) numSamples / (levelTimeConstantSeconds * sampleRate)));
    followPower (inputPower, sumOfSquares (buffer, n, numSamples) / values, c);

    auto* left = buffer.getWritePointer (0);
    if (n >= 2)
        toneCascade.processStereo (left, buffer.getWritePointer (1), numSamples, numBands);
    else
        toneCascade.processMono (left, numSamples, numBands);

    if (n >= 2)
    {
        // Mid goes to the left channel and side to the right while the width
        // bank filters the side in place; then both are turned back into L/R.
        auto* right = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
        {
            const auto mid = (left[i] + right[i]) * 0.5f;
            const auto side = (left[i] - right[i]) * 0.5f;
            left[i] = mid;
            right[i] = side;
        }

        widthCascade.processMono (right, numSamples, numBands);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto mid = left[i];
            const auto side = right[i];
            left[i] = mid + side;
            right[i] = mid - side;
        }
    }

    followPower (outputPower, sumOfSquares (buffer, n, numSamples) / values, c);
    float blockPeak = 0.0f;
    for (int ch = 0; ch < n; ++ch)
        blockPeak = juce::jmax (blockPeak, buffer.getMagnitude (ch, 0, numSamples));
    peakHold = juce::jmax (peakHold * (float) std::exp (-(double) numSamples / (peakDecaySeconds * sampleRate)), blockPeak);
    if (! std::isfinite (peakHold))
        peakHold = 0.0f;

    auto g = 1.0f;
    if (inputPower > powerFloor && outputPower > powerFloor)
        g = std::sqrt (inputPower / outputPower);
    const auto matchLimit = std::pow (10.0f, matchRangeDb / 20.0f);
    g = juce::jlimit (1.0f / matchLimit, matchLimit, g);
    if (peakHold > peakFloor && peakCeiling / peakHold < g)
        g = peakCeiling / peakHold;

    const auto startGain = outputGain;
    const auto gainChange = g - startGain;
    for (int ch = 0; ch < n; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        blockmath::applyGainRamp (x, numSamples, startGain, gainChange);
        for (int i = 0; i < numSamples; ++i)
            x[i] = softClip (x[i]);
    }
    outputGain = g;
    outputGainDb.store (g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f);

    if (! haveDry)
    {
        bypassMix = 0.0f;
        return;
    }

    if (bypassOn && bypassMix >= 1.0f)
    {
        for (int ch = 0; ch < n; ++ch)
            buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
        return;
    }

    const auto rampSamples = bypassRampSeconds * sampleRate;
    const auto step = rampSamples > 1.0 ? (float) (1.0 / rampSamples) : 1.0f;
    const auto targetMix = bypassOn ? 1.0f : 0.0f;
    const auto startMix = bypassMix;
    for (int ch = 0; ch < n; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        const auto* dry = dryBuffer.getReadPointer (ch);
        auto mix = startMix;
        for (int i = 0; i < numSamples; ++i)
        {
            mix = stepTowards (mix, targetMix, step);
            if (mix >= 1.0f)
                x[i] = dry[i];
            else if (mix > 0.0f)
                x[i] = x[i] + (dry[i] - x[i]) * mix;
        }
        bypassMix = mix;
    }
}
