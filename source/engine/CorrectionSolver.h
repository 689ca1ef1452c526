#pragma once

#include "Bands.h"
#include "GainHandOver.h"
#include "Profile.h"

#include <mutex>

// What the correction asks of each band, in dB, before the solve.
struct Requests
{
    BandValues tone {};
    BandValues width {};
};

// Turns the difference between a source and the profile's targets into band
// gains: per band requests, then a regularised least-squares solve through
// the measured overlap of neighbouring peak filters at the current rate.
// The layout and targets change on the message thread; solving may run on
// any non-audio thread at once with a rebuild of the matrix.
class CorrectionSolver
{
public:
    CorrectionSolver();

    // New targets; with `withBands` the profile's centres (and the Q that
    // follows from them) become the layout.
    void setTargets (const ProfileData& profile, bool withBands);

    // Builds the solve matrix for the layout at `sampleRate`.
    void buildInteractionMatrix (double sampleRate);

    // `request` and `gains` hold Bands::count values each.
    void solveForGains (const float* request, float* gains) const;

    GainSet solve (const Requests& requests) const;

    Requests requestsFor (const SourceBands& source) const;

    const BandLayout& layout() const noexcept { return bandLayout; }
    bool hasSameBands (const ProfileData& profile) const { return profile.hasBands (bandLayout.hz.data()); }
    float targetDb (int band) const noexcept { return targetLevels[(size_t) band]; }
    float targetWidth (int band) const noexcept { return targetWidths[(size_t) band]; }

    bool isMatrixValid() const;
    float matrixEntry (int row, int column) const;

private:
    BandLayout bandLayout;
    BandValues targetLevels {}; // relative to their mean over 200 Hz to 4 kHz
    BandValues targetWidths {}; // at least 0.01

    mutable std::mutex matrixLock;
    float matrix[Bands::count][Bands::count] {};
    bool matrixValid = false;
};
