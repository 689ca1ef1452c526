#include "CorrectionSolver.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace
{
    constexpr int bands = Bands::count;
    constexpr double tikhonov = 0.05;
    constexpr double boostDb = 6.0;
    constexpr float smallestTargetWidth = 0.01f;
    constexpr float smallestSourceWidth = 0.01f;

    // Every request and gain stays within the correction limit. A value that
    // is not finite (a corrupt measurement or state) asks for no correction:
    // one NaN summed through the solve would otherwise spoil every band.
    float limitToCorrection (float db)
    {
        constexpr auto limit = Bands::correctionLimitDb;
        return std::isfinite (db) ? juce::jlimit (-limit, limit, db) : 0.0f;
    }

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

CorrectionSolver::CorrectionSolver() = default;

void CorrectionSolver::setTargets (const ProfileData& profile, bool withBands)
{
    for (int i = 0; i < bands; ++i)
    {
        if (withBands)
            bandLayout.hz[(size_t) i] = profile.bandHz[i];
        targetLevels[(size_t) i] = profile.targetDb[i];
        targetWidths[(size_t) i] = juce::jmax (profile.targetWidth[i], smallestTargetWidth);
    }

    if (withBands)
    {
        const auto r = bandLayout.hz[1] / bandLayout.hz[0];
        if (r > 1.0001f)
            bandLayout.q = std::sqrt (r) / (r - 1.0f);
    }

    // Only the spectral shape is matched: levels are taken relative to the
    // mean over 200 Hz to 4 kHz, as the source measurement is.
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < bands; ++i)
    {
        const auto hz = bandLayout.hz[(size_t) i];
        if (hz >= Bands::referenceLowHz && hz <= Bands::referenceHighHz)
        {
            sum += targetLevels[(size_t) i];
            ++count;
        }
    }

    if (count > 0)
    {
        const auto mean = (float) (sum / count);
        for (int i = 0; i < bands; ++i)
            targetLevels[(size_t) i] -= mean;
    }
}

void CorrectionSolver::buildInteractionMatrix (double fs)
{
    const auto gainFactor = (float) std::pow (10.0, 0.3);

    // m[k][j]: dB at band k per dB of boost at band j. Everything is local, so
    // two solvers may build at the same time and the matrix is replaced in
    // one step.
    Square m {};
    for (int j = 0; j < bands; ++j)
    {
        const auto fj = juce::jlimit (20.0f, (float) (0.9 * fs * 0.5), bandLayout.hz[(size_t) j]);
        const auto design = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (fs, fj, bandLayout.q, gainFactor);

        // Normalised as juce::dsp::IIR::Coefficients keeps them.
        const auto a0 = design[3];
        const auto a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
        const float c[] = { design[0] * a0Inv, design[1] * a0Inv, design[2] * a0Inv, design[4] * a0Inv, design[5] * a0Inv };

        for (int k = 0; k < bands; ++k)
        {
            const auto fk = juce::jlimit (20.0, 0.95 * fs * 0.5, (double) bandLayout.hz[(size_t) k]);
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

    const std::lock_guard<std::mutex> lock (matrixLock);
    matrixValid = ok;
    if (ok)
        for (int r = 0; r < bands; ++r)
            for (int c = 0; c < bands; ++c)
                matrix[r][c] = (float) b[(size_t) r][(size_t) c];
}

void CorrectionSolver::solveForGains (const float* request, float* gains) const
{
    const std::lock_guard<std::mutex> lock (matrixLock);

    if (! matrixValid)
    {
        for (int i = 0; i < bands; ++i)
            gains[i] = limitToCorrection (request[i]);
        return;
    }

    for (int i = 0; i < bands; ++i)
    {
        double sum = 0.0;
        for (int j = 0; j < bands; ++j)
            sum += (double) matrix[i][j] * (double) limitToCorrection (request[j]);
        gains[i] = limitToCorrection ((float) sum);
    }
}

GainSet CorrectionSolver::solve (const Requests& requests) const
{
    GainSet gains;
    solveForGains (requests.tone.data(), gains.tone.data());
    solveForGains (requests.width.data(), gains.width.data());
    return gains;
}

Requests CorrectionSolver::requestsFor (const SourceBands& source) const
{
    Requests requests;
    for (size_t i = 0; i < (size_t) bands; ++i)
    {
        if (! source.valid[i])
            continue;
        const auto width = 20.0f * std::log10 (targetWidths[i] / juce::jmax (source.width[i], smallestSourceWidth));
        requests.tone[i] = limitToCorrection (targetLevels[i] - source.db[i]);
        requests.width[i] = limitToCorrection (width);
    }
    return requests;
}

bool CorrectionSolver::isMatrixValid() const
{
    const std::lock_guard<std::mutex> lock (matrixLock);
    return matrixValid;
}

float CorrectionSolver::matrixEntry (int row, int column) const
{
    const std::lock_guard<std::mutex> lock (matrixLock);
    return matrix[row][column];
}
