#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

void VellmoorAudioProcessor::setTargets (const ProfileData& profile, bool withBands)
{
    for (int i = 0; i < numBands; ++i)
    {
        if (withBands)
            bandHz[i] = profile.bandHz[i];
        targetDb[i] = profile.targetDb[i];
        targetWidth[i] = juce::jmax (profile.targetWidth[i], 0.01f);
    }

    if (withBands)
    {
        const auto r = bandHz[1] / bandHz[0];
        if (r > 1.0001f)
            bandQ = std::sqrt (r) / (r - 1.0f);
    }

    // Only the spectral shape is matched: levels are taken relative to the
    // mean over 200 Hz to 4 kHz, as the source measurement is.
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < numBands; ++i)
        if (bandHz[i] >= 200.0f && bandHz[i] <= 4000.0f)
        {
            sum += targetDb[i];
            ++count;
        }

    if (count > 0)
    {
        const auto mean = (float) (sum / count);
        for (int i = 0; i < numBands; ++i)
            targetDb[i] -= mean;
    }
}

namespace
{
    constexpr int bands = VellmoorAudioProcessor::numBands;
    constexpr double tikhonov = 0.05;

    // Every request and gain stays within the correction limit. A value that
    // is not finite (a corrupt measurement or state) asks for no correction:
    // one NaN summed through the solve would otherwise spoil every band.
    float limitToCorrection (float db)
    {
        constexpr auto limit = VellmoorAudioProcessor::correctionLimitDb;
        return std::isfinite (db) ? juce::jlimit (-limit, limit, db) : 0.0f;
    }
    constexpr double boostDb = 6.0;

    using Square = std::array<std::array<double, bands>, bands>;

    // Response in dB of a normalised second-order section at angular frequency w.
    double responseDb (const float* c, double w)
    {
        const std::complex<double> z = std::polar (1.0, -w);
        const auto z2 = z * z;
        const auto num = (double) c[0] + (double) c[1] * z + (double) c[2] * z2;
        const auto den = 1.0 + (double) c[3] * z + (double) c[4] * z2;
        return 20.0 * std::log10 (std::abs (num / den) + 1.0e-20);
    }

    // Gauss-Jordan elimination with partial pivoting on a, carrying every row
    // operation onto b. False when a pivot is too small to divide by.
    bool eliminate (Square& a, Square& b)
    {
        for (int c = 0; c < bands; ++c)
        {
            int p = c;
            for (int r = c + 1; r < bands; ++r)
                if (std::abs (a[(size_t) r][(size_t) c]) > std::abs (a[(size_t) p][(size_t) c]))
                    p = r;

            const auto pivot = a[(size_t) p][(size_t) c];
            if (! (std::abs (pivot) >= 1.0e-9))
                return false;

            if (p != c)
            {
                std::swap (a[(size_t) p], a[(size_t) c]);
                std::swap (b[(size_t) p], b[(size_t) c]);
            }

            auto& rowA = a[(size_t) c];
            auto& rowB = b[(size_t) c];
            for (int k = 0; k < bands; ++k)
            {
                rowA[(size_t) k] /= pivot;
                rowB[(size_t) k] /= pivot;
            }

            for (int r = 0; r < bands; ++r)
            {
                if (r == c)
                    continue;
                const auto f = a[(size_t) r][(size_t) c];
                if (std::abs (f) < 1.0e-12)
                    continue;
                for (int k = 0; k < bands; ++k)
                {
                    a[(size_t) r][(size_t) k] -= f * rowA[(size_t) k];
                    b[(size_t) r][(size_t) k] -= f * rowB[(size_t) k];
                }
            }
        }
        return true;
    }
}

void VellmoorAudioProcessor::buildInteractionMatrix()
{
    const double fs = currentSampleRate;
    const auto gainFactor = (float) std::pow (10.0, 0.3);

    // m[k][j]: dB at band k per dB of boost at band j. Everything is local, so
    // two processors may build at the same time and the published matrix is
    // replaced in one step.
    Square m {};
    for (int j = 0; j < bands; ++j)
    {
        const auto fj = juce::jlimit (20.0f, (float) (0.9 * fs * 0.5), bandHz[j]);
        const auto design = juce::dsp::IIR::Coefficients<float>::makePeakFilter (fs, fj, bandQ, gainFactor);
        const auto* c = design->getRawCoefficients();

        for (int k = 0; k < bands; ++k)
        {
            const auto fk = juce::jlimit (20.0, 0.95 * fs * 0.5, (double) bandHz[k]);
            const auto w = juce::MathConstants<double>::twoPi * fk / fs;
            m[(size_t) k][(size_t) j] = responseDb (c, w) / boostDb;
        }
    }

    Square a {}, b {};
    for (int r = 0; r < bands; ++r)
        for (int c = 0; c < bands; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < bands; ++k)
                sum += m[(size_t) k][(size_t) r] * m[(size_t) k][(size_t) c];
            a[(size_t) r][(size_t) c] = sum + (r == c ? tikhonov : 0.0);
            b[(size_t) r][(size_t) c] = m[(size_t) c][(size_t) r];
        }

    const bool ok = eliminate (a, b);

    const juce::ScopedLock sl (solveLock);
    solveMatrixValid = ok;
    if (ok)
        for (int r = 0; r < bands; ++r)
            for (int c = 0; c < bands; ++c)
                solveMatrix[r][c] = (float) b[(size_t) r][(size_t) c];
}

void VellmoorAudioProcessor::solveForGains (const float* request, float* gains) const
{
    const juce::ScopedLock sl (solveLock);

    if (! solveMatrixValid)
    {
        for (int i = 0; i < bands; ++i)
            gains[i] = limitToCorrection (request[i]);
        return;
    }

    for (int i = 0; i < bands; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < bands; ++j)
            sum += (double) solveMatrix[i][j] * (double) limitToCorrection (request[j]);
        gains[i] = limitToCorrection ((float) sum);
    }
}

void VellmoorAudioProcessor::computeRequestFromSource()
{
    for (int i = 0; i < bands; ++i)
    {
        if (bandValid[i])
        {
            const auto width = 20.0f * std::log10 (targetWidth[i] / juce::jmax (sourceWidth[i], 0.01f));
            toneRequest[i] = limitToCorrection (targetDb[i] - sourceDb[i]);
            widthRequest[i] = limitToCorrection (width);
        }
        else
        {
            toneRequest[i] = 0.0f;
            widthRequest[i] = 0.0f;
        }
    }
}

// Only while the audio thread is not running (prepareToPlay): the applied
// gains belong to the audio thread.
void VellmoorAudioProcessor::resolveAllGains()
{
    if (! correctionActive.load())
        return;

    solveForGains (toneRequest, appliedToneGain);
    solveForGains (widthRequest, appliedWidthGain);
    coefficientsDirty = true;
}

// The lock orders two writers (the analysis thread and a prepare or a profile
// choice): the flag is raised only after both gain sets are complete, and the
// release store makes them visible to the audio thread's acquiring exchange.
void VellmoorAudioProcessor::solveAndPublishGains()
{
    const juce::ScopedLock sl (solveLock);
    solveForGains (toneRequest, toneGain);
    solveForGains (widthRequest, widthGain);
    gainsPending.store (true, std::memory_order_release);
}
