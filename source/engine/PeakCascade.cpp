#include "PeakCascade.h"

PeakCascade::PeakCascade()
    : kernel (cascade::bestKernel())
{
}

void PeakCascade::setSection (int index, const float* normalised) noexcept
{
    coefficients.b0[index] = normalised[0];
    coefficients.b1[index] = normalised[1];
    coefficients.b2[index] = normalised[2];
    coefficients.a1[index] = normalised[3];
    coefficients.a2[index] = normalised[4];
}

void PeakCascade::setPeak (int index, double sampleRate, float hz, float q, float gainFactor, float* normalised) noexcept
{
    peaks[index].design (sampleRate, hz, q, gainFactor, normalised);
    setSection (index, normalised);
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
