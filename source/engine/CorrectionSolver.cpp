/*
 * Stores a profile's targets, compares a measured source with them to get per-band requests, and
 * solves those into gains through a matrix. setTargets does not rebuild the matrix, so
 * buildInteractionMatrix has to run after the bands change. The mutex covers the matrix and its
 * valid flag only, not the layout or the targets.
 */
#include "CorrectionSolver.h"

#include "SolveMatrix.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr int bands = Bands::count;
    constexpr float smallestTargetWidth = 0.01f;
    constexpr float smallestSourceWidth = 0.01f;
    using SolveMatrix::limitToCorrection;
}

CorrectionSolver::CorrectionSolver() = default;

void CorrectionSolver::setTargets (const ProfileData& profile, bool withBands)
{
    for (int i = 0; i < bands; ++i)
    {
        if (withBands)
            bandLayout.hz[(size_t) i] = profile.bandHz[i];
        targetLevels[(size_t) i] = profile.targetDb[i];
        // The floor keeps the logarithm in requestsFor finite for a target width of 0.
        targetWidths[(size_t) i] = juce::jmax (profile.targetWidth[i], smallestTargetWidth);
    }

    if (withBands)
    {
        // The first two centres set the Q for all bands: a ratio of 2 gives sqrt(2) / 1, about
        // 1.41. With a ratio at or barely above 1 the old Q stays, as the division would blow up.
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

    // With no band inside the reference range, the levels stay as the profile gave them.
    if (count > 0)
    {
        const auto mean = (float) (sum / count);
        for (int i = 0; i < bands; ++i)
            targetLevels[(size_t) i] -= mean;
    }
}

void CorrectionSolver::buildInteractionMatrix (double fs)
{
    // Built aside, so two solvers may build at the same time and the matrix
    // is replaced in one step.
    SolveMatrix::Matrix built {};
    const bool ok = SolveMatrix::build (SolveMatrix::atCentres (bandLayout.hz.data(), bandLayout.q, fs), built);

    const std::lock_guard<std::mutex> lock (matrixLock);
    // After a failed build the old numbers stay in place, but the flag marks them as not valid.
    matrixValid = ok;
    if (ok)
        std::memcpy (matrix, built, sizeof (matrix));
}

void CorrectionSolver::solveForGains (const float* request, float* gains) const
{
    const std::lock_guard<std::mutex> lock (matrixLock);
    SolveMatrix::solve (matrix, matrixValid, request, gains);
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
        // A band without a valid measurement keeps its request of 0 dB.
        if (! source.valid[i])
            continue;
        // The width ratio in dB: a target of 0.5 over a source of 0.25 asks for about +6 dB.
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
