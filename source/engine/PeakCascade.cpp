/*
 * Runs a chain of filter sections over one or two channels through a kernel picked at
 * construction, and designs the peak sections it runs. A plain design writes the coefficients
 * directly, while a ramped one also keeps the previous set and a slope per sample, and marks a
 * ramp as pending. The next process call uses that ramp up, and later blocks run on the fixed
 * coefficients. Filter state carries over from block to block and across designs until reset.
 */
#include "PeakCascade.h"
#include "kernels/BlockMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

PeakCascade::PeakCascade()
    : kernel (cascade::bestKernel())
{
    std::fill (std::begin (design.gain), std::end (design.gain), 1.0f); // padding lanes: flat filters
    // slopeOf writes only the sections in use, so the others need a slope of zero from the start
    // to stand still.
    for (auto* slope : { rampSlope.b0, rampSlope.b1, rampSlope.b2, rampSlope.a1, rampSlope.a2 })
        std::fill (slope, slope + cascade::paddedSections, 0.0f);
}

void PeakCascade::setSection (int index, const float* normalised) noexcept
{
    coefficients.b0[index] = normalised[0];
    coefficients.b1[index] = normalised[1];
    coefficients.b2[index] = normalised[2];
    coefficients.a1[index] = normalised[3];
    coefficients.a2[index] = normalised[4];
}

void PeakCascade::setPeaks (int count, double sampleRate, const float* hz, float q, const float* gainFactors) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        peaks[k].setFrequency (sampleRate, hz[k], q);
        design.alpha[k] = peaks[k].alpha();
        design.c2[k] = peaks[k].c2();
        design.gain[k] = gainFactors[k];
    }
    // Straight into the coefficient arrays, which have room for the padding.
    static_assert (DesignTerms::padded <= cascade::paddedSections);
    float* out[] = { coefficients.b0, coefficients.b1, coefficients.b2, coefficients.a1, coefficients.a2 };
    // The count is rounded up to whole vectors: with a padding of 16, 20 peaks give (20 + 15) / 16
    // * 16 = 32 sections.
    peakdesign::gainTerms (design.alpha, design.c2, design.gain,
                           (count + peakdesign::padding - 1) / peakdesign::padding * peakdesign::padding, out);
}

void PeakCascade::rampPeaks (int count, double sampleRate, const float* hz, float q, const float* gainFactors,
                             int numSamples) noexcept
{
    // The copy comes first because setPeaks overwrites coefficients, and the slopes need both
    // ends.
    rampStart = coefficients;
    setPeaks (count, sampleRate, hz, q, gainFactors);
    const auto steps = (float) numSamples;
    // The kernels' glide ends where start + steps * slope rounds to; the
    // next glide starts from the design itself. Where the rounded slope
    // misses it (a ramp of other than a power of two of samples), a slope
    // one step off lands on it: the lowest bands' terms, small differences
    // of these coefficients, would otherwise jump at every design.
    auto slopeOf = [&] (const float* from, const float* to, float* slope) {
        for (int k = 0; k < count; ++k)
        {
            // numSamples must be above 0, as it divides here. Going from 1.0 to 1.5 over 64
            // samples gives 0.0078125 and lands exactly.
            auto s = (to[k] - from[k]) / steps;
            const auto product = steps * s;
            const auto end = from[k] + product;
            if (end != to[k])
            {
                // steps is positive, so a larger slope raises the end whatever the slope's sign.
                // The nudged slope is kept only when it lands exactly on the target.
                const auto nudged = std::nextafter (s, end < to[k] ? INFINITY : -INFINITY);
                const auto nudgedProduct = steps * nudged;
                if (from[k] + nudgedProduct == to[k])
                    s = nudged;
            }
            slope[k] = s;
        }
    };
    slopeOf (rampStart.b0, coefficients.b0, rampSlope.b0);
    slopeOf (rampStart.b1, coefficients.b1, rampSlope.b1);
    slopeOf (rampStart.b2, coefficients.b2, rampSlope.b2);
    slopeOf (rampStart.a1, coefficients.a1, rampSlope.a1);
    slopeOf (rampStart.a2, coefficients.a2, rampSlope.a2);
    rampPending = true;
}

void PeakCascade::reset() noexcept
{
    for (auto& s : state)
        s = {};
}

void PeakCascade::processStereo (float* left, float* right, int numSamples, int numSections) noexcept
{
    float* ch[] = { left, right };
    run (ch, 2, numSamples, numSections);
}

void PeakCascade::processMono (float* samples, int numSamples, int numSections) noexcept
{
    float* ch[] = { samples };
    run (ch, 1, numSamples, numSections);
}

void PeakCascade::processWithSide (PeakCascade& side, float* left, float* right, int numSamples, int numSections) noexcept
{
    // One pass needs the same kernel function in both chains, both ramping or both still, and
    // peak-shaped sections in the terms each will run on.
    const bool onePass = kernel.toneAndSide != nullptr && side.kernel.toneAndSide == kernel.toneAndSide
                         && rampPending == side.rampPending
                         && (rampPending ? cascade::isPeakShaped (rampStart, rampSlope, numSections)
                                               && cascade::isPeakShaped (side.rampStart, side.rampSlope, numSections)
                                         : cascade::isPeakShaped (coefficients, numSections)
                                               && cascade::isPeakShaped (side.coefficients, numSections));
    if (! onePass)
    {
        processStereo (left, right, numSamples, numSections);
        blockmath::toMidSide (left, right, numSamples);
        // right now holds the side signal, so one channel is enough.
        side.processMono (right, numSamples, numSections);
        blockmath::fromMidSide (left, right, numSamples);
        return;
    }
    cascade::State* st[] = { &state[0], &state[1] };
    const bool moving = rampPending;
    // run is bypassed here, so both flags are cleared at this point; one left set would replay its
    // ramp from the old start in the next block.
    rampPending = side.rampPending = false;
    if (moving)
        kernel.toneAndSide (rampStart, &rampSlope, st, side.rampStart, &side.rampSlope, &side.state[0], left, right,
                            numSamples, numSections);
    else
        kernel.toneAndSide (coefficients, nullptr, st, side.coefficients, nullptr, &side.state[0], left, right,
                            numSamples, numSections);
}

void PeakCascade::run (float* const* channels, int numChannels, int numSamples, int numSections) noexcept
{
    cascade::State* st[] = { &state[0], &state[1] };
    // Slopes are per sample, so this block should have the length given to rampPeaks: a 64-sample
    // ramp run over 32 samples would stop halfway, and the next block would jump to the design.
    if (rampPending)
    {
        rampPending = false;
        kernel.ramp (rampStart, rampSlope, st, channels, numChannels, numSamples, numSections);
    }
    else
    {
        kernel.run (coefficients, st, channels, numChannels, numSamples, numSections);
    }
}
