/*
 * Rebuilds the band filters from their gains and evaluates them at any frequency. The constructor
 * designs and stores every section once; `dbAt` then only sums the sections' decibels, which
 * equals multiplying their responses.
 */
#include "CascadeResponse.h"

#include "SolveMatrix.h"
#include "kernels/PeakDesign.h"

#include <juce_dsp/juce_dsp.h>

// Both arrays must hold 28 entries. Index 3 of JUCE's coefficients is a0, so the copy skips it and
// keeps b0, b1, b2, a1, a2.
CascadeResponse::CascadeResponse (const float* bandHz, float q, double fs, const float* gainsDb)
    : sampleRate (fs)
{
    // The gain factors the processing designs its bands with.
    float factors[bands];
    peakdesign::gainFactors (gainsDb, bands, factors);
    const auto topHz = (float) (0.45 * fs);
    for (int i = 0; i < bands; ++i)
    {
        const auto hz = juce::jlimit (20.0f, topHz, bandHz[i]);
        const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (fs, hz, q, factors[i]);
        // Normalised by a0, as JUCE's filters run them.
        for (int k = 0; k < 5; ++k)
            sections[(size_t) i][(size_t) k] = c[(size_t) (k < 3 ? k : k + 1)] / c[3];
    }
}

double CascadeResponse::dbAt (double hz) const
{
    const auto w = juce::MathConstants<double>::twoPi * juce::jmin (hz, 0.5 * sampleRate) / sampleRate;
    double db = 0.0;
    for (const auto& section : sections)
        db += SolveMatrix::sectionResponseDb (section.data(), w);
    return db;
}
