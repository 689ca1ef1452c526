#include "CorrectionChain.h"
#include "kernels/BlockMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // While AMOUNT moves, the filters are redesigned at the ends of segments
    // and their terms glide in straight lines in between. A segment is as
    // long as a straight line stays within glideTolerance of AMOUNT's curve
    // at its middle (a curve followed by straight pieces leaves sidebands at
    // the pieces' rate, of the size of that distance), at most
    // longestSegment samples and at least about shortestSegmentSeconds: a
    // slow sweep takes a few designs a block, a 50 ms jump one every 64
    // samples. Each design costs; so do the extra state-variable steps
    // between designs at high rates, where a shorter piece leaves more of
    // the float terms' rounding in the lowest bands.
    constexpr int longestSegment = 512;
    constexpr double shortestSegmentSeconds = 0.0015;
    constexpr float glideTolerance = 2.0e-5f;
    constexpr float stillTolerance = 1.0e-7f; // a glide's end this near where it stands is no move
    constexpr double bypassRampSeconds = 0.01;
    constexpr double levelTimeConstantSeconds = 0.3;
    constexpr double meanSquareSpanSeconds = 0.03; // see RecentBlocksMean
    constexpr double musicStopRatio = 1.0e-3;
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

    // One-pole follower of the mean square. A block with a NaN or infinite
    // sample is left out, so a single bad sample from the host cannot stick in
    // the follower and switch the level match off for good.
    void followPower (float& power, RecentBlocksMean& recent, double meanSquare, int numSamples,
                      float coefficient) noexcept
    {
        if (std::isfinite (meanSquare))
            power += ((float) recent.add (meanSquare, numSamples) - power) * coefficient;
    }

    // A power of two below `length` (its half, if it is one): straight
    // glides of a power of two of samples end on their target's bits.
    int shorterSegment (int length) noexcept
    {
        auto p = 1;
        while (p * 2 < length)
            p *= 2;
        return p;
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
    for (auto* recent : { &inputMeans, &outputMeans })
        recent->prepare ((int) std::ceil (meanSquareSpanSeconds * rate));
    clip.prepare (rate, juce::jmax (maximumBlockSize, minimumDrySamples));

    const auto dryChannels = juce::jmax (2, numChannels);
    const auto drySamples = juce::jmax (maximumBlockSize, minimumDrySamples);
    if (dryBuffer.getNumChannels() != dryChannels || dryBuffer.getNumSamples() != drySamples)
        dryBuffer.setSize (dryChannels, drySamples);

    mix = bypassOn ? 1.0f : 0.0f;

    amountGlide.reset (rate, amount);
    // The last piece of a smooth level (two segments at least) carries the
    // clip's history.
    static_assert (2 * 16 >= TruePeakClip::lookBack);
    shortestSegment = 16;
    while (shortestSegment * 2 <= (int) (shortestSegmentSeconds * rate) && shortestSegment < longestSegment)
        shortestSegment *= 2;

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
    const auto a = amountGlide.valueAt (0);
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
        inputMeans.reset();
        outputMeans.reset();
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
    amountGlide.setTarget (amount, numSamples);
    applyBandCoefficients();

    if (! published.active.load())
    {
        amountGlide.advance (numSamples);
        applyBandCoefficients();
        mix = bypassOn ? 1.0f : 0.0f;
        return;
    }

    // The level match follows input and output loudness (K-weighted power,
    // averaged over the last 30 ms of blocks) with a 300 ms time constant,
    // block by block.
    const auto follow = (float) (1.0 - std::exp (-(double) numSamples / (levelTimeConstantSeconds * sampleRate)));
    const bool inputKept = copied && n <= 2;
    double inputMeanSquare = 0.0;
    if (! inputKept)
        inputMeanSquare = loudness.meanSquare (LoudnessWeighting::Meter::input, buffer.getArrayOfReadPointers(), n,
                                               numSamples);

    filterBlock (buffer, n, numSamples);

    double outputMeanSquare = 0.0;
    if (inputKept)
    {
        const auto both = loudness.meanSquares (dryBuffer.getArrayOfReadPointers(), buffer.getArrayOfReadPointers(), n,
                                                numSamples);
        inputMeanSquare = both.input;
        outputMeanSquare = both.output;
    }
    else
    {
        outputMeanSquare = loudness.meanSquare (LoudnessWeighting::Meter::output, buffer.getArrayOfReadPointers(), n,
                                                numSamples);
    }
    // Music stopping (the input falling 30 dB within a block, or a NaN)
    // ends what the recent blocks' means hold: the music before must not go
    // on pulling at the gain over the fading tail.
    if (! (inputMeanSquare > musicStopRatio * inputMeans.mean()))
    {
        inputMeans.reset();
        outputMeans.reset();
    }
    followPower (level.inputPower, inputMeans, inputMeanSquare, numSamples, follow);
    followPower (level.outputPower, outputMeans, outputMeanSquare, numSamples, follow);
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
    const auto moving = juce::jmin (numSamples, amountGlide.movingSamples());
    // The first segment also takes the block's samples past a multiple of
    // the shortest: a glide of a few samples would pass a design's rounding
    // in the lowest bands' terms on almost at once, which at high rates
    // rings them audibly.
    auto extra = numSamples % shortestSegment;
    while (start < moving)
    {
        auto body = juce::jmin (longestSegment, numSamples - start - extra);
        auto length = body + extra;
        auto end = amountGlide.valueAt (start + length);
        while (body > shortestSegment)
        {
            const auto line = 0.5f * (lastAppliedAmount + end);
            if (std::abs (amountGlide.valueAt (start + length / 2) - line) <= glideTolerance)
                break;
            body = shorterSegment (body);
            length = body + extra;
            end = amountGlide.valueAt (start + length);
        }
        extra = 0;
        // A glide that goes nowhere (steps that cancel, such as a host
        // flicking between two values each block) needs no design.
        if (coefficientsDirty || std::abs (end - lastAppliedAmount) > stillTolerance)
            designBands (end, length);
        filterSpan (buffer, n, start, length);
        start += length;
    }
    amountGlide.advance (numSamples);
    if (start < numSamples)
    {
        // Still (or still since this block's glide ended): the coefficients
        // stand where the glide left them.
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
    const auto held = level.peakHold * (float) std::exp (-(double) numSamples / (peakDecaySeconds * sampleRate));

    auto g = 1.0f;
    if (level.inputPower > powerFloor && level.outputPower > powerFloor)
        g = std::sqrt (level.inputPower / level.outputPower);
    const auto matchLimit = std::pow (10.0f, matchRangeDb / 20.0f);
    g = juce::jlimit (1.0f / matchLimit, matchLimit, g);
    const auto matched = g;
    if (held > peakFloor && peakCeiling / held < g)
        g = peakCeiling / held;

    // The true peak counts only where it could pass the held one or reach
    // the clip's knee at the gain so far (the block's own peak can only
    // lower it): elsewhere a bound will do (on quiet or smooth blocks the
    // quick ones suffice, and the block goes unmeasured).
    const bool fits = numSamples <= clip.capacity();
    const auto highest = juce::jmax (level.gain, level.aim, g);
    const auto threshold = juce::jmin (held, clipKnee / (clipReadingMargin * highest));
    // (A block too long to measure takes its bound into the hold.)
    auto truePeak = clip.upperBound (buffer.getArrayOfReadPointers(), n, numSamples,
                                     fits ? threshold : std::numeric_limits<float>::infinity());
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
    // level gain, along a curve with a continuous slope while the peak guard
    // leaves it alone (see applySmoothLevel); the gain stays between its
    // ends and aims (a NaN peak fails the test and goes through the clip).
    if (! fits)
        applyInParts (buffer, n, numSamples, startGain, gainChange);
    else if (clip.isOpen() && truePeak * clipReadingMargin * highest <= clipKnee)
    {
        if (g == matched)
        {
            applySmoothLevel (channels, n, numSamples, g);
            published.outputGainDb.store (juce::jmax (-100.0f, 20.0f * std::log10 (g)));
            return;
        }
        clip.applyLevelOnly (channels, n, numSamples, startGain, gainChange);
    }
    else
    {
        if (! measured)
            clip.measure (buffer.getArrayOfReadPointers(), n, numSamples, threshold);
        clip.apply (channels, n, numSamples, startGain, gainChange);
    }
    curve = { startGain, 0.5f * (startGain + g), g, numSamples, 0 };
    level.gain = g;
    level.aim = g;
    published.outputGainDb.store (g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f);
}

// The level gain as a quadratic B-spline of the blocks' targets: over this
// block from where it stands (halfway between the last two targets) towards
// the last target, ending halfway between it and this one. A straight ramp
// from target to target bends at every block edge, and those bends, at the
// block rate, stand as sidebands around a tone while the loudness moves
// (AMOUNT turning): the curve has none, for half a block more lag. It is
// followed in straight pieces a few milliseconds long.
void CorrectionChain::applySmoothLevel (float* const* channels, int n, int numSamples, float target) noexcept
{
    const auto from = level.gain, aim = level.aim, to = 0.5f * (aim + target);
    const auto bend = from - 2.0f * aim + to;
    // Pieces of a few milliseconds (none where the curve is straight); the
    // last, long enough for the clip's history, takes the block's history
    // with it.
    curve = { from, aim, to, numSamples, std::abs (bend) <= 1.0e-7f * juce::jmax (from, to) ? 0 : 2 * shortestSegment };
    int start = 0;
    if (curve.piece > 0)
        for (; start + 2 * curve.piece <= numSamples; start += curve.piece)
        {
            const auto startGain = curve.atPiece (start), endGain = curve.atPiece (start + curve.piece);
            for (int ch = 0; ch < n; ++ch)
                blockmath::applyGainRamp (channels[ch] + start, curve.piece, startGain, endGain - startGain);
        }
    float* last[maxClipChannels];
    const auto channelsInPieces = juce::jmin (n, maxClipChannels);
    for (int ch = 0; ch < channelsInPieces; ++ch)
        last[ch] = channels[ch] + start;
    const auto startGain = curve.atPiece (start);
    clip.applyLevelOnly (last, channelsInPieces, numSamples - start, startGain, to - startGain);
    for (int ch = channelsInPieces; ch < n; ++ch)
        blockmath::applyGainRamp (channels[ch] + start, numSamples - start, startGain, to - startGain);
    level.gain = to;
    level.aim = target;
}

float CorrectionChain::LevelCurve::atPiece (int i) const noexcept
{
    if (i >= numSamples)
        return to;
    if (piece == 0)
        return from + (to - from) * (float) i / (float) numSamples;
    const auto u = (float) i / (float) numSamples;
    return (1.0f - u) * (1.0f - u) * from + 2.0f * u * (1.0f - u) * aim + u * u * to;
}

float CorrectionChain::levelGainAt (int sample) const noexcept
{
    // The piece holding the sample (the last one runs to the block's end).
    const auto lastStart = curve.piece > 0 ? curve.piece * juce::jmax (0, curve.numSamples / curve.piece - 1) : 0;
    const auto start = sample >= lastStart ? lastStart : sample / curve.piece * curve.piece;
    const auto end = sample >= lastStart ? curve.numSamples : start + curve.piece;
    const auto a = curve.atPiece (start), b = curve.atPiece (end);
    return a + (b - a) * (float) (sample - start) / (float) (end - start);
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
