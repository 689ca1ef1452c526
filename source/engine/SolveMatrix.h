#pragma once

#include "Bands.h"

#include <array>

// The regularised least-squares solve of the correction: from the responses
// of the band filters to the matrix that turns per-band requests into gains.
//
// Responses are in dB at band k per dB of boost of filter j, measured on a
// +6 dB peak filter designed as the processing designs its bands. Two ways
// to measure them:
//  - at each band's centre frequency (the solve the plug-in runs);
//  - as the filter's power averaged over each band's third octave, the span
//    the band analysis sums its bins over: broad corrections then come out
//    at their full height between the centres too.
namespace SolveMatrix
{
    constexpr int bands = Bands::count;
    constexpr float limitDb = Bands::correctionLimitDb;
    constexpr double tikhonov = 0.05;
    // A band spans a sixth of an octave either side of its centre.
    constexpr double bandEdgeRatio = 1.122462;

    using Responses = std::array<std::array<double, bands>, bands>;
    using Matrix = float[bands][bands];

    Responses atCentres (const float* bandHz, float q, double sampleRate);
    Responses overBands (const float* bandHz, float q, double sampleRate);

    // out := (M^T M + tikhonov I)^-1 M^T. False (out untouched) when the
    // system is singular.
    bool build (const Responses& m, Matrix& out);

    // gains[i] := sum over j of s[i][j] request[j], requests and gains each
    // limited to the correction. When the matrix is not valid the limited
    // requests pass through.
    void solve (const Matrix& s, bool valid, const float* request, float* gains);

    // Within +-12 dB. A value that is not finite (a corrupt measurement or
    // state) asks for no correction: one NaN summed through the solve would
    // otherwise spoil every band.
    float limitToCorrection (float db);

    // dB response of a normalised second-order section (b0 b1 b2 a1 a2) at
    // angular frequency w, and its power gain.
    double sectionResponseDb (const float* c, double w);
    double sectionPower (const float* c, double w);
}
