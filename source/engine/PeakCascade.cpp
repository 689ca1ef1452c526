#include "PeakCascade.h"

#include <algorithm>
#include <iterator>

PeakCascade::PeakCascade()
    : kernel (cascade::bestKernel())
{
    std::fill (std::begin (design.gain), std::end (design.gain), 1.0f); // padding lanes: flat filters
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
    peakdesign::gainTerms (design.alpha, design.c2, design.gain,
                           (count + peakdesign::padding - 1) / peakdesign::padding * peakdesign::padding, out);
}

void PeakCascade::reset() noexcept
{
    for (auto& s : state)
        s = {};
}

void PeakCascade::processStereo (float* left, float* right, int numSamples, int numSections) noexcept
{
    float* ch[] = { left, right };
    cascade::State* st[] = { &state[0], &state[1] };
    kernel.run (coefficients, st, ch, 2, numSamples, numSections);
}

void PeakCascade::processMono (float* samples, int numSamples, int numSections) noexcept
{
    float* ch[] = { samples };
    cascade::State* st[] = { &state[0] };
    kernel.run (coefficients, st, ch, 1, numSamples, numSections);
}
